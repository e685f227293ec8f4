// The same geometry sent through the immediate entries, the client-array
// entries (glArrayElement, a range, an index list, interleaved arrays) and a
// packed display-list stream must make the board emit the same vertices,
// with the values the OpenGL rules give.
#include "dsm/dsm_world.h"
#include "dsm_command_page.h"
#include "dsm_immediate_table.h"

#include <bit>
#include <cstring>
#include <functional>
#include <string>

namespace dsm_test {
namespace {

// One vertex of a test geometry, with every attribute a case may send.
struct Vertex {
  float texture[4];
  float colour[4];
  uint8_t bytes[4]; // the colour of unsigned-byte cases
  float normal[3];
  float position[4];
  bool edgeFlag;
};

// Which attributes a case sends and how.
struct Shape {
  const char *name;
  GLenum mode;
  uint32_t count;
  int textureSize;     // 0-4
  int colourSize;      // 0, 3 or 4
  bool byteColour;     // colours as unsigned bytes
  bool normal;
  int positionSize;    // 2-4
  bool edgeFlag;
  GLenum interleaved;  // 0 when no interleaved format matches
};

const Shape kShapes[] = {
    {"strip of texture 2, float colour 4, normal, vertex 3", GL_TRIANGLE_STRIP, 6, 2, 4, false, true, 3, false,
     GL_T2F_C4F_N3F_V3F},
    {"triangles of byte colour 4, vertex 3", GL_TRIANGLES, 9, 0, 4, true, false, 3, false, GL_C4UB_V3F},
    {"polygon of edge flags, texture 1, colour 3, vertex 2", GL_POLYGON, 5, 1, 3, false, false, 2, true, 0},
    {"quads of texture 4, colour 4, normal, vertex 4", GL_QUADS, 8, 4, 4, false, true, 4, false, GL_T4F_C4F_N3F_V4F},
    {"lines of byte colour 3, texture 3, vertex 3", GL_LINES, 6, 3, 3, true, false, 3, false, 0},
};

// Distinct, exactly representable values per vertex and component.
Vertex vertexOf(uint32_t i) {
  Vertex v{};
  for (int k = 0; k < 4; ++k) {
    v.texture[k] = 0.125f * float(i + 1) + float(k);
    v.colour[k] = float((i * 4 + uint32_t(k)) % 16) / 16.0f;
    v.bytes[k] = uint8_t(37 * i + 61 * uint32_t(k) + 5);
    v.position[k] = float(i) * 2.0f - float(k) + 0.5f;
  }
  for (int k = 0; k < 3; ++k) v.normal[k] = (k == int(i % 3)) ? 1.0f : -0.25f * float(k);
  v.edgeFlag = i % 2 == 0;
  return v;
}

// The vertex the board must emit for v of shape s, by the OpenGL rules:
// missing texture components 0 (q 1), a three-component colour alpha 1,
// bytes c / 255, position z 0 and w 1 where not sent. Attributes the shape
// does not send keep the values set before the primitive (`before`).
BoardVertex expectedOf(const Shape &s, const Vertex &v, const BoardVertex &before) {
  BoardVertex e = before;
  e.mode = s.mode;
  if (s.textureSize)
    for (int k = 0; k < 4; ++k) e.texture[k] = k < s.textureSize ? v.texture[k] : k == 3 ? 1.0f : 0.0f;
  if (s.colourSize)
    for (int k = 0; k < 4; ++k) {
      const float value = s.byteColour ? float(v.bytes[k]) / 255.0f : v.colour[k];
      e.colour[k] = k < s.colourSize ? value : 1.0f;
    }
  if (s.normal) std::memcpy(e.normal, v.normal, sizeof e.normal);
  for (int k = 0; k < 4; ++k) e.position[k] = k < s.positionSize ? v.position[k] : k == 3 ? 1.0f : 0.0f;
  if (s.edgeFlag) e.edgeFlag = v.edgeFlag;
  return e;
}

// The packed vertex words of a shape in storage order, and its format bits.
uint32_t formatOf(const Shape &s) {
  uint32_t format = s.edgeFlag ? 0x2000 : 0;
  if (s.textureSize) format |= 0x200u << (s.textureSize - 1);
  if (s.colourSize) format |= s.byteColour ? (s.colourSize == 4 ? 0x80 : 0x40) : (s.colourSize == 4 ? 0x20 : 0x10);
  if (s.normal) format |= 0x8;
  format |= s.positionSize == 2 ? 0x1 : s.positionSize == 3 ? 0x2 : 0x4;
  return format;
}

void appendVertex(const Shape &s, const Vertex &v, std::vector<uint32_t> &out) {
  const auto floats = [&out](const float *values, int n) {
    for (int k = 0; k < n; ++k) out.push_back(std::bit_cast<uint32_t>(values[k]));
  };
  if (s.edgeFlag) out.push_back(v.edgeFlag ? 0xABCDEF01u : 0xABCDEF00u); // only the low byte counts
  floats(v.texture, s.textureSize);
  if (s.colourSize && s.byteColour) {
    uint32_t word;
    std::memcpy(&word, v.bytes, 4);
    out.push_back(word);
  } else {
    floats(v.colour, s.colourSize);
  }
  if (s.normal) floats(v.normal, 3);
  floats(v.position, s.positionSize);
}

// Client arrays of a shape: separate arrays of the GL types a program uses.
struct ClientArrays {
  std::vector<float> texture, colour, normal, position;
  std::vector<uint8_t> bytes;
  std::vector<GLboolean> edgeFlags;
  std::vector<uint32_t> interleaved;
};

ClientArrays arraysOf(const Shape &s, const std::vector<Vertex> &vertices) {
  ClientArrays a;
  for (const Vertex &v : vertices) {
    a.texture.insert(a.texture.end(), v.texture, v.texture + s.textureSize);
    a.colour.insert(a.colour.end(), v.colour, v.colour + (s.byteColour ? 0 : s.colourSize));
    a.bytes.insert(a.bytes.end(), v.bytes, v.bytes + (s.byteColour ? s.colourSize : 0));
    a.normal.insert(a.normal.end(), v.normal, v.normal + 3);
    a.position.insert(a.position.end(), v.position, v.position + s.positionSize);
    a.edgeFlags.push_back(v.edgeFlag);
    appendVertex(s, v, a.interleaved);
  }
  return a;
}

class DsmVertexPaths : public DsmWorld {
 protected:
  void SetUp() override {
    DsmWorld::SetUp();
    createAndInit(rgbaFormat(8, 8, 8, 8, 24));
    vtCorvanDSM_flushCommandPage();
    board_vertexClear(k().board);
  }

  // What the board emitted for the calls, after a flush.
  std::vector<BoardVertex> emitted(const std::function<void()> &calls) {
    board_vertexClear(k().board);
    calls();
    vtCorvanDSM_flushCommandPage();
    std::vector<BoardVertex> out(size_t(board_vertexCount(k().board)));
    out.resize(board_vertexCopy(k().board, 0, out.data(), out.size()));
    return out;
  }

  void immediate(const Shape &s, const std::vector<Vertex> &vertices) {
    vtCorvanDSM_glBegin(s.mode);
    for (const Vertex &v : vertices) {
      if (s.edgeFlag) vtCorvanDSM_glEdgeFlag(v.edgeFlag);
      switch (s.textureSize) {
      case 1: vtCorvanDSM_glTexCoord1f(v.texture[0]); break;
      case 2: vtCorvanDSM_glTexCoord2fv(v.texture); break;
      case 3: vtCorvanDSM_glTexCoord3f(v.texture[0], v.texture[1], v.texture[2]); break;
      case 4: vtCorvanDSM_glTexCoord4fv(v.texture); break;
      default: break;
      }
      if (s.colourSize == 3 && s.byteColour) vtCorvanDSM_glColor3ubv(v.bytes);
      if (s.colourSize == 4 && s.byteColour) vtCorvanDSM_glColor4ub(v.bytes[0], v.bytes[1], v.bytes[2], v.bytes[3]);
      if (s.colourSize == 3 && !s.byteColour) vtCorvanDSM_glColor3f(v.colour[0], v.colour[1], v.colour[2]);
      if (s.colourSize == 4 && !s.byteColour) vtCorvanDSM_glColor4fv(v.colour);
      if (s.normal) vtCorvanDSM_glNormal3fv(v.normal);
      if (s.positionSize == 2) vtCorvanDSM_glVertex2f(v.position[0], v.position[1]);
      if (s.positionSize == 3) vtCorvanDSM_glVertex3fv(v.position);
      if (s.positionSize == 4) vtCorvanDSM_glVertex4f(v.position[0], v.position[1], v.position[2], v.position[3]);
    }
    vtCorvanDSM_glEnd();
  }

  // Points the GL state's client arrays at a (separate arrays) or at its
  // interleaved words.
  void bindArrays(const Shape &s, const ClientArrays &a, bool interleaved) {
    OglClientVertexArrayAttrib &arrays = gl->vertexArrays;
    arrays = OglClientVertexArrayAttrib{};
    uint32_t &enables = gl->enableWords[OGL_ENABLE_WORD_CLIENT];
    enables = 0;
    if (interleaved) {
      arrays.interleavedActive = 1;
      arrays.interleavedFormat = s.interleaved;
      arrays.interleavedElementSize = int32_t(a.interleaved.size() / s.count * 4);
      arrays.interleavedPointer = a.interleaved.data();
      return;
    }
    const auto bind = [](OglClientArray &array, const void *pointer, int size, GLenum type, int elementBytes) {
      array = OglClientArray{pointer, size, type, elementBytes, 0, 0};
    };
    bind(arrays.vertexPointer, a.position.data(), s.positionSize, GL_FLOAT, 4 * s.positionSize);
    enables |= OGL_ENABLE_VERTEX_ARRAY;
    if (s.textureSize) {
      bind(arrays.texCoordPointer, a.texture.data(), s.textureSize, GL_FLOAT, 4 * s.textureSize);
      enables |= OGL_ENABLE_TEXTURE_COORD_ARRAY;
    }
    if (s.colourSize) {
      if (s.byteColour)
        bind(arrays.colorPointer, a.bytes.data(), s.colourSize, GL_UNSIGNED_BYTE, s.colourSize);
      else
        bind(arrays.colorPointer, a.colour.data(), s.colourSize, GL_FLOAT, 4 * s.colourSize);
      enables |= OGL_ENABLE_COLOR_ARRAY;
    }
    if (s.normal) {
      bind(arrays.normalPointer, a.normal.data(), 3, GL_FLOAT, 12);
      enables |= OGL_ENABLE_NORMAL_ARRAY;
    }
    if (s.edgeFlag) {
      bind(arrays.edgeFlagPointer, a.edgeFlags.data(), 1, GL_UNSIGNED_BYTE, 1);
      enables |= OGL_ENABLE_EDGE_FLAG_ARRAY;
    }
  }
};

TEST_F(DsmVertexPaths, EveryPathEmitsTheSameVertices) {
  for (const Shape &s : kShapes) {
    SCOPED_TRACE(s.name);
    std::vector<Vertex> vertices;
    for (uint32_t i = 0; i < s.count; ++i) vertices.push_back(vertexOf(i));
    const ClientArrays arrays = arraysOf(s, vertices);

    // What the board holds before the primitive, for the attributes the shape
    // does not send.
    const std::vector<BoardVertex> probe = emitted([] { vtCorvanDSM_glVertex3f(0, 0, 0); });
    ASSERT_EQ(probe.size(), 1u);
    std::vector<BoardVertex> expected;
    for (const Vertex &v : vertices) expected.push_back(expectedOf(s, v, probe[0]));
    // Edge flags carry over from the last vertex of the previous path; every
    // path ends on the same vertex, so reset the flag each time.
    const auto fresh = [&](const std::function<void()> &calls) {
      return emitted([&] {
        vtCorvanDSM_glEdgeFlag(probe[0].edgeFlag);
        calls();
      });
    };

    std::vector<std::pair<std::string, std::vector<BoardVertex>>> paths;
    paths.emplace_back("immediate entries", fresh([&] { immediate(s, vertices); }));
    paths.emplace_back("glArrayElement", fresh([&] {
      bindArrays(s, arrays, false);
      vtCorvanDSM_glBegin(s.mode);
      for (uint32_t i = 0; i < s.count; ++i) vtCorvanDSM_glArrayElement(GLint(i));
      vtCorvanDSM_glEnd();
    }));
    paths.emplace_back("array range", fresh([&] {
      bindArrays(s, arrays, false);
      vtCorvanDSM_glBegin(s.mode);
      vtCorvanDSM_arrayVertices(s.mode, 0, GLsizei(s.count));
      vtCorvanDSM_glEnd();
    }));
    paths.emplace_back("index list", fresh([&] {
      bindArrays(s, arrays, false);
      std::vector<GLushort> indices;
      for (uint32_t i = 0; i < s.count; ++i) indices.push_back(GLushort(i));
      vtCorvanDSM_glBegin(s.mode);
      vtCorvanDSM_arrayIndexedVertices(s.mode, GLsizei(s.count), GL_UNSIGNED_SHORT, indices.data());
      vtCorvanDSM_glEnd();
    }));
    if (s.interleaved) {
      paths.emplace_back("interleaved range", fresh([&] {
        bindArrays(s, arrays, true);
        vtCorvanDSM_glBegin(s.mode);
        vtCorvanDSM_arrayVertices(s.mode, 0, GLsizei(s.count));
        vtCorvanDSM_glEnd();
      }));
      paths.emplace_back("interleaved elements", fresh([&] {
        bindArrays(s, arrays, true);
        vtCorvanDSM_glBegin(s.mode);
        for (uint32_t i = 0; i < s.count; ++i) vtCorvanDSM_glArrayElement(GLint(i));
        vtCorvanDSM_glEnd();
      }));
    }
    // A packed stream in two sections: the first begins the primitive, the
    // second continues it.
    const uint32_t wordsPerVertex = uint32_t(arrays.interleaved.size()) / s.count;
    const uint32_t split = s.count / 2;
    std::vector<uint32_t> stream = {0x80000000u | s.mode, 2 + split * wordsPerVertex};
    stream.insert(stream.end(), arrays.interleaved.begin(), arrays.interleaved.begin() + split * wordsPerVertex);
    stream.push_back(0);
    stream.push_back(2 + (s.count - split) * wordsPerVertex);
    stream.insert(stream.end(), arrays.interleaved.begin() + split * wordsPerVertex, arrays.interleaved.end());
    for (int replay = 0; replay < 2; ++replay) // the second replay finds the format loaded
      paths.emplace_back("packed stream " + std::to_string(replay), fresh([&] {
        vtCorvanDSM_glBegin(s.mode);
        vtCorvanDSM_packedVertices(formatOf(s), GLuint(stream.size()), wordsPerVertex, stream.data(), nullptr);
        vtCorvanDSM_glEnd();
      }));

    for (const auto &[path, trace] : paths) {
      SCOPED_TRACE(path);
      ASSERT_EQ(trace.size(), expected.size());
      for (size_t i = 0; i < trace.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::memcmp(&trace[i], &expected[i], sizeof trace[i]), 0)
            << "position " << trace[i].position[0] << "," << trace[i].position[1] << "," << trace[i].position[2]
            << "," << trace[i].position[3] << " colour " << trace[i].colour[0] << "," << trace[i].colour[1] << ","
            << trace[i].colour[2] << "," << trace[i].colour[3] << " texture " << trace[i].texture[0] << ","
            << trace[i].texture[1] << "," << trace[i].texture[2] << "," << trace[i].texture[3] << " edge "
            << trace[i].edgeFlag << " mode " << trace[i].mode;
      }
    }
  }
}

// A vertex of 30 words or more goes as two packets, the second 120 bytes
// further; the board must still assemble it whole. Its materials reach the
// board's state, and what the board does not keep (material alphas other
// than the diffuse one) the shadow.
TEST_F(DsmVertexPaths, ALongVertexWithMaterialsArrivesWhole) {
  const uint32_t format = 0x200000 | 0x40000 | 0x20000 | 0x10000 | 0x8000 | 0x4000 | 0x1000 | 0x20 | 0x8 | 0x2;
  const uint32_t size = 4 + 1 + 4 * 4 + 4 + 4 + 3 + 3;
  const auto value = [](uint32_t v, uint32_t k) { return float(v * 64 + k) / 128.0f; };
  std::vector<uint32_t> stream = {0x80000000u | GL_TRIANGLES, 2 + 3 * size};
  for (uint32_t v = 0; v < 3; ++v)
    for (uint32_t k = 0; k < size; ++k) stream.push_back(std::bit_cast<uint32_t>(value(v, k)));
  const std::vector<BoardVertex> trace = emitted([&] {
    vtCorvanDSM_glBegin(GL_TRIANGLES);
    vtCorvanDSM_packedVertices(format, GLuint(stream.size()), size, stream.data(), nullptr);
    vtCorvanDSM_glEnd();
  });
  ASSERT_EQ(trace.size(), 3u);
  // Words: back diffuse 0-3, front shininess 4, emission 5-8, specular 9-12,
  // diffuse 13-16, ambient 17-20, texture 21-24, colour 25-28, normal 29-31,
  // vertex 32-34.
  for (uint32_t v = 0; v < 3; ++v) {
    SCOPED_TRACE(v);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(trace[v].position[k], value(v, 32 + k));
    EXPECT_EQ(trace[v].position[3], 1.0f);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(trace[v].normal[k], value(v, 29 + k));
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(trace[v].colour[k], value(v, 25 + k));
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(trace[v].texture[k], value(v, 21 + k));
  }
  // The last vertex's materials: board state (front 0xEE2000, back 0xEE2040;
  // ambient, diffuse with alpha, specular, emission, shininess).
  const auto state = [&](uint32_t address) { return std::bit_cast<float>(board_peek(k().board, address)); };
  const uint32_t front = 0xEE2000, back = 0xEE2040;
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(state(front + 4 * k), value(2, 17 + k)) << "ambient";
    EXPECT_EQ(state(front + 4 * (7 + k)), value(2, 9 + k)) << "specular";
    EXPECT_EQ(state(front + 4 * (10 + k)), value(2, 5 + k)) << "emission";
  }
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(state(front + 4 * (3 + k)), value(2, 13 + k)) << "front diffuse";
    EXPECT_EQ(state(back + 4 * (3 + k)), value(2, k)) << "back diffuse";
  }
  EXPECT_EQ(state(front + 4 * 13), value(2, 4));
  EXPECT_EQ(board_peek(k().board, 0xEE2354) & 2, 0u) << "a float shininess";
  // Front ambient, specular and emission alphas.
  EXPECT_EQ(priv->shadowMaterialAlpha[0], value(2, 20));
  EXPECT_EQ(priv->shadowMaterialAlpha[2], value(2, 12));
  EXPECT_EQ(priv->shadowMaterialAlpha[4], value(2, 8));
}

} // namespace
} // namespace dsm_test
