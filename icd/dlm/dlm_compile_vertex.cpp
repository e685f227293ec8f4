// Compiling glBegin, glEnd, the vertex calls and the per-vertex attribute
// calls: each runs its immediate entry first in GL_COMPILE_AND_EXECUTE mode,
// converts its arguments to stream words with the client driver's own
// conversions (so compiled and immediate values are the same bits) and hands
// them to the primitive builder.
#include "dlm/dlm_compile_entries.h"
#include "pcm/pcm_convert.h"

#include <bit>

namespace {

// Colour and normal components: the normalising rules.
template <typename T> uint32_t normalised(T c) { return std::bit_cast<uint32_t>(pcm_convert::component(c)); }
// Indexes, texture coordinates and positions: the value itself.
template <typename T> uint32_t plain(T c) { return std::bit_cast<uint32_t>(pcm_convert::plain(c)); }

// Words go to the builder as raw 32-bit patterns, so the fill-in values are written as bits here
// and need no conversion. Zero has all bits clear, which makes this constant right for an integer
// word as well as for a float.
constexpr uint32_t kZero = 0x00000000; // 0.0f
// Sign 0, biased exponent 127 and an empty fraction give 1.0f. The integer 1 would be a different
// word, a tiny denormal when read as a float, so this constant must not be replaced by a plain 1.
constexpr uint32_t kOne = 0x3F800000;  // 1.0f

// The builder of a compilation, the ended record closed.
PrimitiveBuilder *builderOf(DlmContext *dlm) {
  // Null means that there is no compilation to add to. Passing it on lets the entry points hand
  // over the result of DLM_COMPILE_START unchecked, since both store helpers test the builder
  // before they use it.
  if (!dlm) return nullptr;
  // This runs ahead of every store made through the two helpers, so an attribute or vertex that
  // arrives after glEnd meets a builder whose ended record is already closed. glBegin and glEnd do
  // not pass through here and reach the builder as it stands.
  dlm->builder->closeIfEnded();
  return dlm->builder;
}

// The attribute protocol: the whole sub-slot, shorter forms with the
// defaults OpenGL gives the missing components.
void storeWords(DlmContext *dlm, DlmWriteEntry entry, std::initializer_list<uint32_t> words) {
  // Only the address of the first word is passed, not the length, so the entry alone tells the
  // builder how many words to read. A caller must therefore list the full sub-slot: one word for
  // the edge flag, three for normal and index, four for colour and texture coordinates. The array
  // behind the list lasts only until the caller's statement ends, so the pointer must not be kept
  // beyond this call.
  if (PrimitiveBuilder *b = builderOf(dlm)) b->store(entry, words.begin());
}

// Takes a position already converted and filled up to four words, then completes the vertex. For
// example, glVertex2f(3, 4) arrives as 0x40400000, 0x40800000, kZero, kOne, with DLM_WP_VERTEX2
// still recording that the call gave two components.
void storeVertex(DlmContext *dlm, DlmWriteEntry entry, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  if (PrimitiveBuilder *b = builderOf(dlm)) {
    // The array gives the four words the contiguous layout that store() reads through its pointer.
    // It lives on the stack and is gone when this function returns.
    const uint32_t words[4] = {x, y, z, w};
    // The position has to be stored before vertex() is called: vertex() takes no arguments, so it
    // can only work from what the builder already holds. Swapping the two lines would complete a
    // vertex without its own position.
    b->store(entry, words);
    b->vertex();
  }
}

} // namespace

// The mode is handed on exactly as the application gave it. Nothing here checks it, so an invalid
// value reaches begin() too.
void vtDlm_compileBegin(GLenum mode) {
  // The macro's result is both the guard and the context: on null the builder is not touched.
  // closeIfEnded() is not called on this path, so begin() receives the builder in the state the
  // previous call left it.
  if (DlmContext *dlm = DLM_COMPILE_START(Begin, mode)) dlm->builder->begin(mode);
}

// Takes no attribute path either, because there are no words to store. Whether a glBegin came
// before is not tested here; end() is called whenever a compilation is present.
void vtDlm_compileEnd(void) {
  if (DlmContext *dlm = DLM_COMPILE_START(End)) dlm->builder->end();
}

// The flag is stored as an integer word, 0 or 1, unlike the other attributes, which go through the
// pcm_convert functions.
void vtDlm_compileEdgeFlag(GLboolean flag) {
  // Any nonzero flag becomes 1, so a GLboolean of 2 and one of 1 record the same word. The
  // immediate entry still gets the caller's own value, since the macro is given the flag itself.
  storeWords(DLM_COMPILE_START(EdgeFlag, flag), DLM_WP_EDGE_FLAG, {flag ? 1u : 0u});
}
// The vector form reads through the pointer during the call and records the value, not the
// address, so the application may change or free its flag afterwards.
void vtDlm_compileEdgeFlagv(const GLboolean *flag) {
  // The list is built before storeWords is entered, so the pointer is read even when the context
  // turns out to be null. It must be readable in either case.
  storeWords(DLM_COMPILE_START(EdgeFlagv, flag), DLM_WP_EDGE_FLAG, {*flag ? 1u : 0u});
}

// Defines four entry points for one component type: three and four components, each by value and
// by pointer. The three-component forms add an alpha of kOne and so also fill four words, but keep
// their own entry, DLM_WP_COLOR3, which leaves the two kinds distinguishable. The pointer forms
// read just three or four elements, as the name says. Line comments cannot be put inside this
// body: the trailing backslash would join the next line to the comment.
#define DLM_DEFINE_COLOR(sfx, T)                                                                             \
  void vtDlm_compileColor3##sfx(T red, T green, T blue) {                                                   \
    storeWords(DLM_COMPILE_START(Color3##sfx, red, green, blue), DLM_WP_COLOR3,                              \
               {normalised(red), normalised(green), normalised(blue), kOne});                                \
  }                                                                                                          \
  void vtDlm_compileColor3##sfx##v(const T *v) {                                                            \
    storeWords(DLM_COMPILE_START(Color3##sfx##v, v), DLM_WP_COLOR3,                                          \
               {normalised(v[0]), normalised(v[1]), normalised(v[2]), kOne});                                \
  }                                                                                                          \
  void vtDlm_compileColor4##sfx(T red, T green, T blue, T alpha) {                                          \
    storeWords(DLM_COMPILE_START(Color4##sfx, red, green, blue, alpha), DLM_WP_COLOR4,                       \
               {normalised(red), normalised(green), normalised(blue), normalised(alpha)});                   \
  }                                                                                                          \
  void vtDlm_compileColor4##sfx##v(const T *v) {                                                            \
    storeWords(DLM_COMPILE_START(Color4##sfx##v, v), DLM_WP_COLOR4,                                          \
               {normalised(v[0]), normalised(v[1]), normalised(v[2]), normalised(v[3])});                    \
  }
// The type list calls the macro once per suffix and type, so a type added there gains all four
// functions here. It then needs a matching pcm_convert::component overload and a Color3 and Color4
// call with that suffix for DLM_COMPILE_START to name. The index, normal and coordinate macros
// below are expanded from their own lists in the same way.
OCM_COLOR_TYPES(DLM_DEFINE_COLOR)

// The index is the third word of its place; the other two stay zero.
#define DLM_DEFINE_INDEX(sfx, T)                                                                             \
  void vtDlm_compileIndex##sfx(T c) {                                                                       \
    storeWords(DLM_COMPILE_START(Index##sfx, c), DLM_WP_INDEX, {kZero, kZero, plain(c)});                    \
  }                                                                                                          \
  void vtDlm_compileIndex##sfx##v(const T *c) {                                                             \
    storeWords(DLM_COMPILE_START(Index##sfx##v, c), DLM_WP_INDEX, {kZero, kZero, plain(*c)});                \
  }
OCM_INDEX_TYPES(DLM_DEFINE_INDEX)

#define DLM_DEFINE_NORMAL(sfx, T)                                                                            \
  void vtDlm_compileNormal3##sfx(T nx, T ny, T nz) {                                                        \
    storeWords(DLM_COMPILE_START(Normal3##sfx, nx, ny, nz), DLM_WP_NORMAL,                                   \
               {normalised(nx), normalised(ny), normalised(nz)});                                            \
  }                                                                                                          \
  void vtDlm_compileNormal3##sfx##v(const T *v) {                                                           \
    storeWords(DLM_COMPILE_START(Normal3##sfx##v, v), DLM_WP_NORMAL,                                         \
               {normalised(v[0]), normalised(v[1]), normalised(v[2])});                                      \
  }
OCM_NORMAL_TYPES(DLM_DEFINE_NORMAL)

// Texture coordinates default to (s, 0, 0, 1), positions to (x, y, 0, 1).
#define DLM_DEFINE_COORDS(sfx, T)                                                                            \
  void vtDlm_compileTexCoord1##sfx(T s) {                                                                   \
    storeWords(DLM_COMPILE_START(TexCoord1##sfx, s), DLM_WP_TEXCOORD1, {plain(s), kZero, kZero, kOne});     \
  }                                                                                                          \
  void vtDlm_compileTexCoord1##sfx##v(const T *v) {                                                         \
    storeWords(DLM_COMPILE_START(TexCoord1##sfx##v, v), DLM_WP_TEXCOORD1, {plain(v[0]), kZero, kZero, kOne}); \
  }                                                                                                          \
  void vtDlm_compileTexCoord2##sfx(T s, T t) {                                                              \
    storeWords(DLM_COMPILE_START(TexCoord2##sfx, s, t), DLM_WP_TEXCOORD2, {plain(s), plain(t), kZero, kOne}); \
  }                                                                                                          \
  void vtDlm_compileTexCoord2##sfx##v(const T *v) {                                                         \
    storeWords(DLM_COMPILE_START(TexCoord2##sfx##v, v), DLM_WP_TEXCOORD2,                                    \
               {plain(v[0]), plain(v[1]), kZero, kOne});                                                     \
  }                                                                                                          \
  void vtDlm_compileTexCoord3##sfx(T s, T t, T r) {                                                         \
    storeWords(DLM_COMPILE_START(TexCoord3##sfx, s, t, r), DLM_WP_TEXCOORD3,                                 \
               {plain(s), plain(t), plain(r), kOne});                                                        \
  }                                                                                                          \
  void vtDlm_compileTexCoord3##sfx##v(const T *v) {                                                         \
    storeWords(DLM_COMPILE_START(TexCoord3##sfx##v, v), DLM_WP_TEXCOORD3,                                    \
               {plain(v[0]), plain(v[1]), plain(v[2]), kOne});                                               \
  }                                                                                                          \
  void vtDlm_compileTexCoord4##sfx(T s, T t, T r, T q) {                                                    \
    storeWords(DLM_COMPILE_START(TexCoord4##sfx, s, t, r, q), DLM_WP_TEXCOORD4,                              \
               {plain(s), plain(t), plain(r), plain(q)});                                                    \
  }                                                                                                          \
  void vtDlm_compileTexCoord4##sfx##v(const T *v) {                                                         \
    storeWords(DLM_COMPILE_START(TexCoord4##sfx##v, v), DLM_WP_TEXCOORD4,                                    \
               {plain(v[0]), plain(v[1]), plain(v[2]), plain(v[3])});                                        \
  }                                                                                                          \
  void vtDlm_compileVertex2##sfx(T x, T y) {                                                                \
    storeVertex(DLM_COMPILE_START(Vertex2##sfx, x, y), DLM_WP_VERTEX2, plain(x), plain(y), kZero, kOne);     \
  }                                                                                                          \
  void vtDlm_compileVertex2##sfx##v(const T *v) {                                                           \
    storeVertex(DLM_COMPILE_START(Vertex2##sfx##v, v), DLM_WP_VERTEX2, plain(v[0]), plain(v[1]), kZero, kOne); \
  }                                                                                                          \
  void vtDlm_compileVertex3##sfx(T x, T y, T z) {                                                           \
    storeVertex(DLM_COMPILE_START(Vertex3##sfx, x, y, z), DLM_WP_VERTEX3, plain(x), plain(y), plain(z), kOne); \
  }                                                                                                          \
  void vtDlm_compileVertex3##sfx##v(const T *v) {                                                           \
    storeVertex(DLM_COMPILE_START(Vertex3##sfx##v, v), DLM_WP_VERTEX3, plain(v[0]), plain(v[1]), plain(v[2]), \
                kOne);                                                                                       \
  }                                                                                                          \
  void vtDlm_compileVertex4##sfx(T x, T y, T z, T w) {                                                      \
    storeVertex(DLM_COMPILE_START(Vertex4##sfx, x, y, z, w), DLM_WP_VERTEX4, plain(x), plain(y), plain(z),   \
                plain(w));                                                                                   \
  }                                                                                                          \
  void vtDlm_compileVertex4##sfx##v(const T *v) {                                                           \
    storeVertex(DLM_COMPILE_START(Vertex4##sfx##v, v), DLM_WP_VERTEX4, plain(v[0]), plain(v[1]), plain(v[2]), \
                plain(v[3]));                                                                                \
  }
OCM_COORD_TYPES(DLM_DEFINE_COORDS)
