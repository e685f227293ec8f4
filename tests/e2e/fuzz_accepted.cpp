/*
 * Records, as data alone, where the reference renderer Mesa and the stack under test are known to
 * differ, and how each difference is kept out of a comparison. Each row ties an Accepted
 * enumerator to a short title and a longer reason, and a count taken from the finished table lets
 * a reader walk it without a sentinel row. Nothing here acts on a row: the texts describe
 * adjustments to the generated programs or to what the reference is given, so a change to such an
 * adjustment needs its row's wording changed with it.
 */
#include "fuzz_accepted.h"

#include <iterator>

namespace fuzz {

// A reason generally runs in one order: the GL 1.1 rule, what Mesa does instead, then the remedy.
// Remedies take two forms: the reference is given something else to play (RectangleIsAPolygon
// draws the glRect as a polygon), or the program avoids the case on both sides (ClipPlanesAfterPop
// sets equations only outside pushes). The second form leaves that behaviour untested. Adjacent
// literals join into one string, so each piece but the last ends in a space, and only a comma
// parts title from reason; the title of TexImageBorderUnderTransfer itself spans two literals.
// Rows carry their enumerator, so position alone need not identify them.
const AcceptedDifference kAcceptedDifferences[] = {
    {Accepted::RectangleIsAPolygon, "Mesa flat-shades glRect with its last vertex",
     "GL 1.1 defines glRect as glBegin(GL_POLYGON) with the corners (x1,y1), (x2,y1), (x2,y2), (x1,y2), and a flat "
     "polygon takes the colour of its first vertex; Mesa draws a quad, whose flat colour is its fourth vertex's. The "
     "reference plays the rectangle as that polygon."},
    {Accepted::NoAlphaPlanes, "Mesa's image keeps alpha; the stack's window has no alpha planes",
     "Without alpha planes GL reads destination alpha as 1 (glCopyPixels sources, blending). The reference clears its "
     "alpha to 1 once and never writes it again (alpha off in every glColorMask it is given); GL_COLOR_WRITEMASK is "
     "compared on red, green and blue."},
    {Accepted::LineLoopIsAClosedStrip, "Mesa drops a listed line loop's first segment",
     "Compiled into a display list after another primitive of the same list, Mesa's line loop loses the segment from "
     "its first vertex to its second. GL 1.1 defines the loop as the strip through its vertices and back to the first; "
     "the reference plays every line loop as that strip (client-array loops through glArrayElement), then sets the "
     "current values the loop's last vertex gave."},
    {Accepted::CurrentValuesAfterPop, "Mesa draws on with the current colour set before glPopAttrib",
     "GL 1.1's glPopAttrib of GL_CURRENT_BIT brings back the current colour, normal and texture coordinates; Mesa's "
     "queries answer the restored values but its next primitives take the colour set inside the push. Every "
     "generated glPopAttrib is followed by a glColor4f, glNormal3f and glTexCoord2f on both sides, so what the pop "
     "restores of them is not compared."},
    {Accepted::IncompleteTextureTurnsTexturingOff, "Mesa falls back to the 1-D texture when the 2-D one is incomplete",
     "GL 1.1 uses the 2-D texture when both targets are enabled, and an incomplete texture (no image, or a mipmap "
     "filter over a chain with a level missing) makes it as if texture mapping were disabled; Mesa then textures with "
     "the 1-D texture. The program disables GL_TEXTURE_1D before it draws while an enabled 2-D texture is "
     "incomplete."},
    {Accepted::MaterialsAfterPop, "Mesa's glPopAttrib keeps the materials set inside the push",
     "GL 1.1's glPopAttrib of GL_LIGHTING_BIT brings back every material parameter; Mesa keeps what glMaterial set "
     "inside the push, in queries and in lighting. After every generated glPopAttrib both sides set again, with "
     "glMaterialfv, each material parameter the push changed, at the value from before the push."},
    {Accepted::CurrentValuesAfterList, "Mesa's current colour after a called list is not the last one the list gave",
     "A called list whose last glColor outside glBegin/glEnd comes before a primitive with colours of its own leaves "
     "Mesa's current colour at that glColor (queries and later primitives alike); GL 1.1 leaves the last vertex's. "
     "Every generated glCallList is followed by a glColor4f, glNormal3f and glTexCoord2f on both sides."},
    {Accepted::ClipPlanesAfterPop, "Mesa clips on with the plane set inside a push after glPopAttrib",
     "GL 1.1's glPopAttrib of GL_TRANSFORM_BIT brings back the clip planes' equations; once Mesa has drawn with a "
     "plane set inside the push it goes on clipping with it after the pop, while glGetClipPlane answers the restored "
     "one. Generated programs set clip plane equations only outside pushes (inside, planes are only enabled and "
     "disabled)."},
    {Accepted::ClippedOutlines, "Mesa draws no edge or point where clipping cut an outlined polygon",
     "GL 1.1 flags the edges clipping introduces as boundary edges, so a polygon in GL_LINE or GL_POINT mode gets "
     "edges along a clip plane and points at the vertices clipping made; Mesa draws neither. Polygons drawn while a "
     "polygon mode is not GL_FILL meet no enabled user clip plane (the program disables them first) and lie inside the "
     "view volume (or are drawn as points), except those given to the reference cut already "
     "(OutlinesCutForTheReference)."},
    {Accepted::OffsetFillFromOtherModes, "Mesa offsets filled polygons when only line or point offset is on",
     "GL 1.1 offsets a polygon rasterized in GL_FILL mode only while GL_POLYGON_OFFSET_FILL is enabled; Mesa offsets "
     "it while any of GL_POLYGON_OFFSET_FILL, _LINE and _POINT is. The program enables GL_POLYGON_OFFSET_LINE or "
     "_POINT without GL_POLYGON_OFFSET_FILL only around polygons it draws in GL_LINE or GL_POINT mode on both faces, "
     "and disables them again after."},
    {Accepted::CopiedDepthColour, "Mesa colours copied depths with the current colour",
     "GL 1.1's glCopyPixels of GL_DEPTH makes fragments as glDrawPixels of GL_DEPTH_COMPONENT does, coloured with the "
     "current raster colour (lit, when lighting was on at glRasterPos); Mesa colours them with the current colour "
     "(glDrawPixels it colours right). The reference sets the current colour to the raster colour around each such "
     "copy and back after."},
    {Accepted::StencilImageTransfer, "Mesa draws and copies stencil indices past the index shift, offset and map",
     "GL 1.1 passes the stencil indices of glDrawPixels and glCopyPixels through GL_INDEX_SHIFT, GL_INDEX_OFFSET and, "
     "with GL_MAP_STENCIL, GL_PIXEL_MAP_S_TO_S; Mesa writes them unchanged (its glReadPixels does apply them). The "
     "reference draws the indices the transfer makes of the image, and plays a stencil copy as a read of the source "
     "through the transfer and a draw of what it read."},
    {Accepted::MeshQuadsInOutline, "Mesa draws glEvalMesh2(GL_FILL) as triangle strips",
     "GL 1.1 defines glEvalMesh2(GL_FILL) as quad strips, so in GL_LINE or GL_POINT polygon mode a mesh shows its quads' "
     "edges; Mesa evaluates triangle strips and draws their diagonals too. Surfaces are evaluated only while no "
     "polygon mode is GL_LINE or GL_POINT (a curve is drawn instead)."},
    {Accepted::FloatReadsClamped, "Mesa reads colours as floats past [0, 1] under a scale or bias",
     "GL 1.1's glReadPixels clamps each colour component to [0, 1] after the pixel transfer, whatever the type; Mesa "
     "returns GL_FLOAT components as the scale and bias left them (1.375, -0.09). The reference clamps the components "
     "it reads as floats (the elements the read leaves alone keep their mark)."},
    {Accepted::OddLinesInLists, "Mesa drops the primitive after a GL_LINES of an odd vertex count in a list",
     "GL 1.1 ignores the last vertex of a GL_LINES with an odd count and draws what follows; compiled into a display "
     "list, Mesa loses the next primitive of the list. Generated GL_LINES inside lists have an even number of "
     "vertices (outside lists odd counts stay)."},
    {Accepted::CopiedTexelsTransfer, "Mesa's copied texture samples as black under any colour transfer term",
     "GL 1.1's glCopyTexImage2D takes the colour buffer's pixels through the colour scales and biases and "
     "GL_MAP_COLOR (the index shift and offset apply to indices only); while any of them or the index shift or "
     "offset is not the identity, Mesa's copied texture samples as black or as stale memory (glGetTexImage answers "
     "the right texels), and its 2-D copies (glCopyTexImage2D and glCopyTexSubImage2D, not glCopyTexImage1D) read "
     "memory before the start of a heap buffer of their own, which the address sanitizer reports. Before every "
     "generated copy into a texture the program sets the colour transfer back to the identity on both sides."},
    {Accepted::FeedbackItems, "Mesa's feedback items are not GL 1.1's",
     "GL 1.1 writes a polygon (a triangle, a fan's triangle, a quad, a glRect, a GL_POLYGON) as one GL_POLYGON_TOKEN with its vertices from the "
     "first, or in GL_LINE mode as its edges from the first vertex, the first a GL_LINE_RESET_TOKEN; it writes "
     "GL_LINE_RESET_TOKEN for every independent segment and for the first segment of a strip or loop (the stipple "
     "resets at glBegin: where clipping removes a strip's or loop's first vertex GL leaves the token of the first "
     "piece written open, so feedback strips and loops start at a vertex well inside the view and are drawn as "
     "independent segments while a user plane is on); under "
     "GL_FLAT every vertex of an item carries the provoking vertex's colour; texture coordinates are those after "
     "the texture matrix. Mesa splits polygons into triangles starting at the second vertex, writes no reset token "
     "for lines, starts outlines and points of polygons at other vertices, keeps each vertex's own colour under "
     "GL_FLAT and reports texture coordinates as given unless a complete texture is enabled. The reference draws each primitive (each segment of a line "
     "primitive, each triangle) in a feedback run of its own, GL_FILL, and rebuilds the GL items from what Mesa "
     "gives: the polygon from its triangles (i + 1, i + 2, 0), a quad from (0, 1, 3), (1, 2, 3), its face from its signed window area, the items of "
     "that face's polygon mode, the provoking colour (a segment's second vertex, a triangle's third, a quad's fourth, a "
     "polygon's first) and the texture matrix (its runs under the identity texture matrix, raster tokens too); then it cuts the whole to the buffer size (-1 when it did not fit)."},
    {Accepted::FeedbackWithoutTextureGeneration, "Mesa's feedback ignores texture-coordinate generation",
     "GL 1.1 reports generated texture coordinates in feedback; Mesa reports the current ones. The feedback steps "
     "disable GL_TEXTURE_GEN_S, T, R and Q inside a glPushAttrib(GL_ENABLE_BIT) on both sides."},
    {Accepted::FeedbackPolygonsUnclipped, "Mesa writes a clipped polygon as triangles",
     "GL 1.1 writes a clipped polygon as one polygon item, and leaves to the renderer at which vertex of the new "
     "outline it starts; Mesa writes the clipped polygon's triangles. Feedback polygons lie inside the view volume "
     "and are drawn with the user clip planes disabled (both sides); points and line segments meet both kinds of "
     "clipping."},
    {Accepted::FeedbackRasterPositionUnlit, "Mesa lights a raster position from a positional light's object position",
     "GL 1.1 lights the raster position as a vertex, from the light's eye position. Where the modelview keeps "
     "lengths (translations and rotations) Mesa lights vertices in object space, and its raster position then "
     "takes the light's object-space position with the eye-space point: under a positional light the raster colour "
     "misses the diffuse term a vertex at the same place gets. The raster positions of the feedback steps are set "
     "with lighting disabled on both sides (and enabled again after)."},
    {Accepted::SelectionFarDepth, "Mesa writes a selection depth of 1 as 0",
     "GL 1.1 writes a hit record's least and greatest window depths scaled to [0, 2^32 - 1], so a primitive the far "
     "plane clips (or a vertex on it) gives a greatest depth of 0xFFFFFFFF; Mesa scales by 2^32 and the depth 1 "
     "wraps to 0. On the reference a record's greatest depth below its least is read as 0xFFFFFFFF (a primitive "
     "lying wholly on the far plane, whose both depths wrap, the generator does not make)."},
    {Accepted::OverlappingPolygonPoints, "Mesa draws a quad's points in GL_POINT mode out of vertex order",
     "GL 1.1 rasterizes a polygon in GL_POINT mode as if its vertices were enclosed in glBegin(GL_POINTS) and "
     "glEnd, in their order, so where two wide points overlap the later vertex's point shows; Mesa draws a quad as "
     "the triangles (0, 1, 3), (1, 2, 3) and its third vertex's point after its fourth (GL_POLYGON and fans keep the "
     "order), and which of a strip's shared vertices comes last GL leaves open. While a face is drawn as points, a "
     "polygon with two vertices closer in the window than the widest point size and a pixel is drawn as GL_POINTS "
     "of its vertices instead, on both sides."},
    {Accepted::SpecularPowerTable, "The specular power beyond n.h = 1 follows the driver's table",
     "The driver and the board raise n.h to the shininess through a 32-piece table over [cut-off, 1] and carry its "
     "last piece on for n.h above 1, which only a normal longer than 1 gives (GL_NORMALIZE off); GL 1.1 takes the "
     "power itself, as Mesa does. The generator's modelview scales are 1 or more, so every normal it lights keeps a "
     "length of at most 1 on both sides."},
    {Accepted::ColourMapImages, "Mesa maps drawn and copied blue and alpha through the wrong components",
     "GL 1.1's glDrawPixels and glCopyPixels of colour pass each component, after its scale and bias, through its "
     "own map (GL_PIXEL_MAP_R_TO_R, _G_TO_G, _B_TO_B, _A_TO_A) while GL_MAP_COLOR is on; Mesa maps red and green but "
     "writes the unmapped red as blue and the unmapped green as alpha (its glReadPixels maps all four right). While "
     "GL_MAP_COLOR is on the reference reads a copy's source with the transfer at the identity, makes the components "
     "of the image or the source through the scales, biases and maps it queries, and draws them with the transfer "
     "at the identity."},
    {Accepted::TexImageSkipsUnderTransfer, "Mesa's texture images ignore the unpack skips under a colour transfer",
     "GL 1.1 takes a texture image from client memory as glDrawPixels does, past GL_UNPACK_SKIP_ROWS rows and "
     "GL_UNPACK_SKIP_PIXELS pixels (a 1-D image as a 2-D one of height 1), whatever the pixel transfer state; while "
     "any colour scale or bias, GL_MAP_COLOR or the index shift or offset is not the identity, Mesa's "
     "glTexImage1D and glTexImage2D start at the first byte (the row length it keeps). The reference is given each "
     "texture image from its first unskipped pixel, with both skips at 0."},
    {Accepted::CopyPixelsColourMask, "Mesa's plain glCopyPixels of colour ignores the colour mask",
     "GL 1.1 writes a copied fragment's colour through the colour mask like any other fragment's; Mesa's copy without "
     "zoom or blending writes every channel whatever the mask (with a zoom or blending, and in glDrawPixels, it keeps "
     "the mask). On the reference, a colour copy under a mask that closes red, green or blue reads the source "
     "through the transfer and draws it with the transfer at the identity."},
    {Accepted::LinearFilteredBorders, "Mesa drops texture borders",
     "GL 1.1 keeps a texture image's border texels and GL_LINEAR (and GL_CLAMP) filters them in at the edges; "
     "Mesa drops them when the image is given and filters with the border colour instead. Programs sample a "
     "bordered image with NEAREST filters only (which never reach the border): an image kept with its border "
     "keeps NEAREST filters on both sides."},
    {Accepted::TexImageBorderUnderTransfer, "Mesa's bordered texture images lose their border's offset under a colour "
     "transfer",
     "GL 1.1 takes a texture image of border 1 as the inner image framed by one row and column of border texels on "
     "every side, whatever the pixel transfer state; Mesa drops the border as extra unpack skips, which it ignores "
     "while a colour scale, bias or map is not the identity, so its inner image starts at the first border texel. "
     "The border is sampled by no NEAREST filter (the only filters bordered images meet), so the reference is given "
     "the inner image alone, at border 0, through the row length of the whole image."},
    {Accepted::CopiedDepthTransfer, "Mesa's glCopyPixels of depth ignores the depth scale and bias",
     "GL 1.1's glCopyPixels of GL_DEPTH passes each depth read through the pixel transfer, d * GL_DEPTH_SCALE + "
     "GL_DEPTH_BIAS clamped to [0, 1], before its fragments are made; Mesa writes the depths it read unchanged "
     "(its glReadPixels of depth applies both). While the scale or the bias is not the identity the reference "
     "reads the source as floats with the transfer at the identity, scales, biases and clamps them, and draws them "
     "at the raster position with the transfer at the identity."},
    {Accepted::BitmapsHeldBack, "Mesa draws a glBitmap later, under the state of then",
     "GL 1.1 makes a bitmap's fragments at the call, under the state of the call; Mesa gathers the bitmaps drawn "
     "outside lists near one raster position and draws them at its next draw or flush, so a depth, stencil or "
     "other fragment state set between a bitmap and that draw applies to it (a bitmap drawn with the depth test "
     "off vanishes once GL_EQUAL is enabled after it). On the reference every glBitmap is followed by glFlush."},
    {Accepted::TextureMatrixAfterRead, "Mesa draws with the texture matrix from before a glReadPixels",
     "GL 1.1 transforms every texture coordinate by the texture matrix current when the vertex is given. After a "
     "textured primitive, a change of the texture environment mode and a change of the texture matrix, a "
     "glReadPixels before the next primitive leaves Mesa transforming that primitive's coordinates by the matrix "
     "it last drew with (glGetFloatv answers the new one). After each generated glReadPixels outside a display "
     "list the reference loads its texture matrix again, as it is (a glScalef, then glLoadMatrixf of the matrix)."},
    {Accepted::ListValuesAfterPrimitive, "Mesa's lists draw on with a current value from before the last primitive",
     "GL 1.1 leaves each current value at the last one given, inside glBegin/glEnd or outside; in a called list that "
     "gives a value outside glBegin/glEnd, then a primitive whose vertices give it again, then another value "
     "(glColor, glNormal) outside, Mesa's later primitives without that value of their own draw with the first one "
     "(a glRect's texture coordinates, say). After each glBegin/glEnd primitive the reference gives the last "
     "vertex's colour, normal and texture coordinates again, which GL leaves as they are."},
    {Accepted::LinearMagnificationSwitch, "Mesa minifies from lambda 0 under GL_LINEAR with GL_NEAREST_MIPMAP_NEAREST",
     "GL 1.1 puts the switch from magnification to minification at lambda c = 0.5 when the magnification filter "
     "is GL_LINEAR and the minification filter GL_NEAREST_MIPMAP_NEAREST, so for lambda in (0, 0.5] level 0 is "
     "filtered GL_LINEAR (at a GL_CLAMP edge half the border colour); Mesa switches at 0 and takes level 0's "
     "nearest texel there. Draws spread the texture so that two filters are plainly magnified, but generated "
     "coordinates keep the spread of the filters they were set under. Once coordinate generation has been on, "
     "programs pair GL_LINEAR magnification with GL_LINEAR_MIPMAP_NEAREST instead (level 0 filtered GL_LINEAR "
     "on either side of either switch). The stack keeps its texture unit's pairs: 0.5 for GL_NEAREST_MIPMAP_NEAREST "
     "and GL_LINEAR_MIPMAP_NEAREST (where either switch samples level 0 the same), 0 for "
     "GL_NEAREST_MIPMAP_LINEAR, which GL 1.1 puts at 0.5 too and Mesa at 0 like the stack."},
    {Accepted::StippledOutlines, "Mesa applies the polygon stipple to outlines and points of mixed polygon modes",
     "GL 1.1 applies the polygon stipple only to polygons rasterized in GL_FILL mode; while one face is GL_FILL "
     "and the other GL_LINE or GL_POINT, Mesa stipples the edges and points too. Programs turn polygon stipple "
     "off before a glPolygonMode of one face leaves a face not filled, and enable it only while both faces "
     "are filled."},
    {Accepted::WideLineEnds, "Mesa decides a wide line's first and last fragments on the unmoved segment",
     "GL 1.1 rasterizes a line of width w > 1 as the segment moved (w - 1) / 2 down the minor axis, at width one "
     "under the diamond-exit rule, each fragment widened into w along the minor axis; so the moved end points "
     "decide whether the first and last columns (rows for a y-major line) are drawn. Mesa widens the same band "
     "but decides its first and last columns on the unmoved end points, so either may differ. The comparison "
     "leaves such pixels out as edges where the half-pixel shift changes them by more than a gradient moves: a "
     "plain jump, or a fainter one where the line's colour lies close to the colour beneath (an accumulation "
     "return's, say). Under blending the jump can be fainter still, and so can it under lighting, where the "
     "line's lit colour may lie a level or two from the lit colour beneath; so before a draw under blending or "
     "lighting the line width goes back to 1."},
    {Accepted::EdgeFlagsOnStrips, "Mesa hides the edges of strips and fans whose vertices have edge flag 0",
     "GL 1.1 applies edge flags to independent triangles, quads and polygons only: every edge of a triangle strip, "
     "triangle fan or quad strip is a boundary edge whatever the flags, in GL_LINE and GL_POINT mode alike. Mesa "
     "takes a strip's or fan's flags as a polygon's. Programs give edge flags around independent triangles, quads, "
     "polygons and rectangles only, and set the current edge flag back on after them."},
    {Accepted::OutlinesCutForTheReference, "Mesa draws no edge or point where a user plane cut an outlined polygon",
     "GL 1.1 flags the edge a user clip plane makes along itself as a boundary edge, and an original edge cut short "
     "keeps its flag, so a polygon in GL_LINE or GL_POINT mode gets an edge along the plane and points at the "
     "vertices the cut made; Mesa draws neither (see the clipped-outline row). Where a program cuts an unlit, unfogged "
     "outlined polygon by a user plane through it, the reference is given the polygon the cut leaves, as a "
     "GL_POLYGON with GL's edge flags, colours and texture coordinates interpolated at the new vertices (the flat "
     "colour of the provoking vertex under GL_FLAT), drawn with the plane disabled; no vertex lies within a hundredth "
     "of the window's half-width of the plane."},
    {Accepted::IntegerFormsOffTheRule, "Mesa truncates or maps some integer queries GL 1.1 rounds",
     "GL 1.1 rounds an integer query of floating-point state to the nearest integer, colours (and normals, depth "
     "ranges and clear values) aside, which map [-1, 1] over the integer range: a light position of 2.6 reads 3, a "
     "plane coefficient of -0.6 reads -1, a matrix element of 0.05 reads 0. Mesa's glGetLightiv (positions, spot "
     "direction, exponent and cutoff, attenuations) and glGetTexGeniv (object and eye planes) truncate instead, "
     "giving 2 and 0, and its glGetIntegerv of GL_MODELVIEW_MATRIX, GL_PROJECTION_MATRIX and GL_TEXTURE_MATRIX maps "
     "the elements as colours, giving about 1.07e8. The reference answers those integer forms by rounding its own "
     "float answers; its colours (glGetLightiv of GL_AMBIENT, _DIFFUSE, _SPECULAR) are compared as they are."},
    {Accepted::RefusedProxyCleared, "Mesa keeps a proxy level after a probe its checks refuse with an error",
     "A refused proxy probe describes no image: the stack clears the proxy level on every check a proxy image fails "
     "(width, height, border and internal format 0), the error recorded all the same, so that a program probing "
     "sizes never reads a refused size as supported. Mesa records the error (a bad border, internal format, format "
     "or type) and leaves the level as the last accepted probe set it; it clears the level only for a size it cannot "
     "hold, with no error. After a proxy probe that raised an error the reference answers the level's width, "
     "height, border and internal format as 0."},
    {Accepted::MaterialHeldBack, "Mesa lights with a glMaterial value the colour material should have replaced",
     "GL 1.1 sets a material parameter at the glMaterial call, and from glEnable(GL_COLOR_MATERIAL) on the "
     "parameters glColorMaterial names follow the current colour, whatever glMaterial gave them before. Mesa holds a "
     "glMaterial given outside glBegin/glEnd back until its next query or primitive (glFlush does not apply it), and "
     "neither glColorMaterial nor the enable applies it first: it lands on the parameter after that has started "
     "following the colour, and primitives without colours of their own are lit with it, not with the current "
     "colour (a glColor between the enable and the primitive included), until a glColor given after a primitive. "
     "A fan lit with the ambient tracked at a current red of 0.29 and an earlier front ambient of 0.91 takes the "
     "0.91 on Mesa. Before each glColorMaterial and glEnable(GL_COLOR_MATERIAL) the reference queries the current "
     "colour, which applies a held material first."},
};

// The array's bound comes from its initializer, so a row added or removed above changes this count
// with no other edit. std::size needs the complete array type, which is why the count is taken
// here, after the initializer, and not where only an array of unknown bound is declared. The value
// is a constant expression, set before any dynamic initialization runs, so static initializers
// elsewhere can rely on it. The cast turns the unsigned size into an int, for loops with a signed
// index.
const int kAcceptedDifferenceCount = int(std::size(kAcceptedDifferences));

} // namespace fuzz
