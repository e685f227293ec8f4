// Replay of a display list's packed vertex data in pipeline mode: the
// sections are walked, a section that starts a primitive ends the open one
// and begins its own through the begin worker, and every vertex goes through
// the pipeline's own per-vertex and material entries in the stream's word
// order. A malformed stream (a section shorter than its header, one running
// past the data, a partial vertex, vertex words under a format without
// attributes) stops the walk: nothing further is replayed.
#include "pcm_arrays.h"
#include "pcm_immediate_entries.h"
#include "pcm_pipeline.h"

#include "dlm_vertex_format.h"

#include <cstring>

namespace {

float wordAsFloat(GLuint word) {
  float f;
  std::memcpy(&f, &word, sizeof f);
  return f;
}

// The material items of one face, in stream order, with the words each
// consumes.
struct MaterialItem {
  uint32_t frontBit;
  GLenum name;
  uint32_t words;
};
constexpr MaterialItem kMaterialItems[6] = {
    {DLM_VF_FRONT_COLOR_INDEXES, GL_COLOR_INDEXES, 3}, {DLM_VF_FRONT_SHININESS, GL_SHININESS, 1},
    {DLM_VF_FRONT_EMISSION, GL_EMISSION, 4},           {DLM_VF_FRONT_SPECULAR, GL_SPECULAR, 4},
    {DLM_VF_FRONT_DIFFUSE, GL_DIFFUSE, 4},             {DLM_VF_FRONT_AMBIENT, GL_AMBIENT, 4},
};
constexpr uint32_t kBackShift = 6; // the back bits sit six above the front ones
static_assert(DLM_VF_FRONT_AMBIENT << kBackShift == DLM_VF_BACK_AMBIENT);

// One vertex of format f starting at w; the caller has checked that its
// words lie within the section.
void replayVertex(DlmVertexFormat f, const GLuint *w) {
  float v[DLM_VERTEX_MAX_WORDS];
  const uint32_t words = dlmVertexWords(f);
  for (uint32_t i = 0; i < words; ++i) v[i] = wordAsFloat(w[i]);
  const float *p = v;
  for (uint32_t shift : {kBackShift, 0u}) {
    const GLenum face = shift ? GL_BACK : GL_FRONT;
    for (const MaterialItem &item : kMaterialItems) {
      if (!(f & (item.frontBit << shift))) continue;
      vtPcm_glMaterialfv(face, item.name, p);
      p += item.words;
    }
  }
  if (f & DLM_VF_EDGE_FLAG) {
    vtPcm_glEdgeFlag(GLboolean(w[p - v] & 0xFF)); // an integer word: the flag is its low byte
    ++p;
  }
  switch (dlmTexCoordMember(f)) {
  case DLM_VF_TEXCOORD4: vtPcm_glTexCoord4f(p[0], p[1], p[2], p[3]); break;
  case DLM_VF_TEXCOORD3: vtPcm_glTexCoord3f(p[0], p[1], p[2]); break;
  case DLM_VF_TEXCOORD2: vtPcm_glTexCoord2f(p[0], p[1]); break;
  case DLM_VF_TEXCOORD1: vtPcm_glTexCoord1f(p[0]); break;
  default: break;
  }
  p += dlmTexCoordWords(f);
  if (f & DLM_VF_INDEX) {
    vtPcm_glIndexf(p[2]); // the index is the third of its three words
    p += 3;
  }
  if (dlmColorMember(f) == DLM_VF_COLOR4) vtPcm_glColor4f(p[0], p[1], p[2], p[3]);
  else if (dlmColorMember(f) == DLM_VF_COLOR3) vtPcm_glColor3f(p[0], p[1], p[2]);
  p += dlmColorWords(f);
  if (f & DLM_VF_NORMAL) {
    vtPcm_glNormal3f(p[0], p[1], p[2]);
    p += 3;
  }
  switch (dlmPositionMember(f)) {
  case DLM_VF_VERTEX3: vtPcm_glVertex3f(p[0], p[1], p[2]); break;
  case DLM_VF_VERTEX2: vtPcm_glVertex2f(p[0], p[1]); break;
  case DLM_VF_VERTEX4: vtPcm_glVertex4f(p[0], p[1], p[2], p[3]); break;
  default: break; // attributes only
  }
}

} // namespace

void vtPcm_packedVertices(GLuint format, GLuint numWords, GLuint, const GLuint *data, void *) {
  if (!data) return;
  const DlmVertexFormat f = format & DLM_VF_ATTRIBUTE_BITS;
  const uint32_t vertexWords = dlmVertexWords(f);
  const GLuint *const end = data + numWords;
  for (const GLuint *section = data; section < end;) {
    const uint64_t left = uint64_t(end - section);
    if (left < DLM_SECTION_HEADER_WORDS) return;
    const GLuint kind = section[0], length = section[1];
    if (length < DLM_SECTION_HEADER_WORDS || length > left) return;
    const uint32_t payload = length - DLM_SECTION_HEADER_WORDS;
    if (payload != 0 && (vertexWords == 0 || payload % vertexWords != 0)) return;
    if (kind & DLM_SECTION_NEW_PRIMITIVE) {
      vtPcm_glEnd();
      vtPcm_begin(kind & DLM_SECTION_MODE_MASK);
    }
    for (uint32_t at = 0; at < payload; at += vertexWords)
      replayVertex(f, section + DLM_SECTION_HEADER_WORDS + at);
    section += length;
  }
}
