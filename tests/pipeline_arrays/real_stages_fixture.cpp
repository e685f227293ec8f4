/*
 * Sets up a known GL context for pipeline tests, sends vertices through it and compares what the
 * recording device received. SetUp writes the context state and snapshots the current values.
 * record restores that snapshot before each send, so two ways of sending start alike and
 * expectSameRecords can compare their results.
 */
#include "real_stages_fixture.h"

#include <cstring>

void RealStagesTest::SetUp() {
  recordBatches = false;
  makeContext(rgbaContext);
  ogl().renderMode = GL_RENDER;
  ogl().viewport.viewport[2] = ogl().viewport.viewport[3] = 100;
  ogl().viewport.depthRange[1] = 1;
  ogl().polygon.cullFaceMode = GL_BACK;
  ogl().polygon.frontFace = GL_CCW;
  ogl().polygon.polygonMode[0] = ogl().polygon.polygonMode[1] = GL_FILL;
  ogl().lighting.shadeModel = GL_SMOOTH;
  ogl().current.currentColor[3] = 1.0f;
  ogl().current.edgeFlag = 1;
  // The fields above were written directly, not through GL calls, so the pipeline has to be told
  // that its state changed.
  vtPcm_markAllDirty();
  // Taken last so that it includes the alpha and edge flag set above; record starts from this
  // copy, and a test may edit it.
  initialCurrent = ogl().current;
}

void RealStagesTest::setArray(OglClientArray OglClientVertexArrayAttrib::*array, int32_t size, GLenum type,
                             int32_t stride, const void *data) {
  OglClientArray &a = ogl().vertexArrays.*array;
  a.pointer = data;
  a.size = size;
  a.type = type;
  a.stride = stride;
  a.byteStride = stride;
  // Zero stride means tightly packed, so the real step is computed: three GL_FLOAT components give
  // 3 * 4 = 12 bytes. The stride field keeps the zero as given, and types not listed count one
  // byte per component.
  if (stride == 0) {
    int32_t bytes = 1;
    switch (type) {
    case GL_SHORT:
    case GL_UNSIGNED_SHORT: bytes = 2; break;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT: bytes = 4; break;
    case GL_DOUBLE: bytes = 8; break;
    default: break;
    }
    a.byteStride = size * bytes;
  }
}

void RealStagesTest::enableArrays(uint32_t bits) {
  ogl().enableWords[OGL_ENABLE_WORD_CLIENT] = bits;
  vtPcm_stateChanged(PCM_STATE_CLIENT_ARRAY_ENABLES);
}

DeviceRecord RealStagesTest::record(const std::function<void()> &send) {
  // expectSameRecords compares whole vertices, so words a send never writes must not keep values
  // from an earlier one.
  std::memset(static_cast<void *>(pcm().vertices), 0, sizeof pcm().vertices);
  ogl().current = initialCurrent;
  device.draws.clear();
  device.validations.clear();
  send();
  DeviceRecord r{std::move(device.draws), std::move(device.validations), {}, {}, ogl().current.edgeFlag};
  std::memcpy(r.currentColor, ogl().current.currentColor, sizeof r.currentColor);
  std::memcpy(r.currentNormal, ogl().current.currentNormal, sizeof r.currentNormal);
  // A moved-from vector has no guaranteed contents, so both are emptied explicitly.
  device.draws.clear();
  device.validations.clear();
  return r;
}

void expectSameRecords(const DeviceRecord &actual, const DeviceRecord &expected) {
  using recording_device::ListEntry;
  auto sameList = [](const std::vector<ListEntry> &a, const std::vector<ListEntry> &b, const char *what) {
    // A failed assertion here leaves only the lambda; the caller goes on to its remaining checks.
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a[k].index, b[k].index) << what << " entry " << k;
      // Compares bytes, not float values: 0.0 and -0.0 differ, while identical NaNs match.
      EXPECT_EQ(std::memcmp(&a[k].vertex, &b[k].vertex, sizeof(PcmVertex)), 0) << what << " vertex " << k;
    }
  };
  ASSERT_EQ(actual.draws.size(), expected.draws.size());
  for (size_t d = 0; d < actual.draws.size(); ++d) {
    SCOPED_TRACE(::testing::Message() << "draw " << d);
    const recording_device::Draw &a = actual.draws[d], &e = expected.draws[d];
    EXPECT_EQ(a.slot, e.slot);
    sameList(a.vertices, e.vertices, "run");
    ASSERT_EQ(a.primitives.size(), e.primitives.size());
    for (size_t p = 0; p < a.primitives.size(); ++p) {
      const PcmPrimHeader &ha = a.primitives[p].header, &he = e.primitives[p].header;
      EXPECT_EQ(ha.numVertices, he.numVertices) << p;
      EXPECT_EQ(ha.mode, he.mode) << p;
      EXPECT_EQ(ha.flags, he.flags) << p;
      EXPECT_EQ(ha.clipResult, he.clipResult) << p;
      sameList(a.primitives[p].list, e.primitives[p].list, "primitive");
    }
  }
  ASSERT_EQ(actual.validations.size(), expected.validations.size());
  for (size_t v = 0; v < actual.validations.size(); ++v) {
    EXPECT_EQ(actual.validations[v].primitiveClass, expected.validations[v].primitiveClass);
    EXPECT_EQ(actual.validations[v].vertexContent, expected.validations[v].vertexContent);
  }
  EXPECT_EQ(std::memcmp(actual.currentColor, expected.currentColor, sizeof actual.currentColor), 0);
  EXPECT_EQ(std::memcmp(actual.currentNormal, expected.currentNormal, sizeof actual.currentNormal), 0);
  EXPECT_EQ(actual.edgeFlag, expected.edgeFlag);
}
