// The one table of differences the program comparison accepts: where Mesa's
// off-screen renderer departs from OpenGL 1.1, or where the stack keeps a
// convention of its own that GL leaves open. Each row names the difference
// and the rule the comparison follows instead; nothing else is accepted.
#pragma once

namespace fuzz {

enum class Accepted {
  // glRect on the reference is played as the polygon GL defines it to be.
  RectangleIsAPolygon,
  // The reference keeps alpha at 1: its colour write mask never has alpha.
  NoAlphaPlanes,
  // Line loops on the reference are played as strips back to the first vertex.
  LineLoopIsAClosedStrip,
  // Programs set the current values again after every glPopAttrib.
  CurrentValuesAfterPop,
  // 1-D texturing is off while an enabled 2-D texture is incomplete.
  IncompleteTextureTurnsTexturingOff,
  // Programs set the materials a push changed again after its pop.
  MaterialsAfterPop,
  // Programs set the current values again after every glCallList.
  CurrentValuesAfterList,
  // No clip plane equation is set inside an attribute push.
  ClipPlanesAfterPop,
  // Polygons drawn as outlines or points are kept clear of clipping.
  ClippedOutlines,
  // Filled polygons meet GL_POLYGON_OFFSET_LINE and _POINT only with
  // GL_POLYGON_OFFSET_FILL on.
  OffsetFillFromOtherModes,
  // glCopyPixels of depth on the reference is given the raster colour as
  // its current colour.
  CopiedDepthColour,
  // Stencil images drawn and copied on the reference are given the indices
  // GL's transfer makes.
  StencilImageTransfer,
  // Evaluated surfaces are drawn only while both polygon modes are GL_FILL.
  MeshQuadsInOutline,
  // Colours read as floats on the reference are clamped to [0, 1].
  FloatReadsClamped,
  // GL_LINES in a display list has an even number of vertices.
  OddLinesInLists,
  // Textures are copied from the colour buffer with the colour transfer at
  // the identity.
  CopiedTexelsTransfer,
  // The reference's feedback items for a primitive are rewritten as GL 1.1's.
  FeedbackItems,
  // Feedback meets no texture-coordinate generation.
  FeedbackWithoutTextureGeneration,
  // Polygons in feedback meet no clipping.
  FeedbackPolygonsUnclipped,
  // Feedback's raster positions are set with lighting off.
  FeedbackRasterPositionUnlit,
  // A selection hit's greatest depth below its least on the reference is 1.
  SelectionFarDepth,
  // A polygon drawn as points has no two vertices within a wide point of
  // each other in the window.
  OverlappingPolygonPoints,
  // Modelview scales are 1 or more, so no normal grows longer than 1.
  SpecularPowerTable,
  // Colour images drawn and copied under GL_MAP_COLOR on the reference are
  // given the components GL's transfer makes.
  ColourMapImages,
  // Texture images on the reference are given past their skipped rows and
  // pixels.
  TexImageSkipsUnderTransfer,
  // Colour copies under a colour mask that closes a channel are read and
  // drawn on the reference.
  CopyPixelsColourMask,
  // Texture images with a border are filtered with NEAREST only.
  LinearFilteredBorders,
  // Bordered texture images are given to the reference without their border.
  TexImageBorderUnderTransfer,
  // Depth copies on the reference are given the depths GL's transfer makes.
  CopiedDepthTransfer,
  // The reference flushes after each glBitmap.
  BitmapsHeldBack,
  // The reference loads its texture matrix again after every glReadPixels.
  TextureMatrixAfterRead,
  // Primitives' last vertex values are given again after glEnd on the
  // reference.
  ListValuesAfterPrimitive,
  // GL_LINEAR magnification meets GL_NEAREST_MIPMAP_NEAREST only without
  // generated texture coordinates.
  LinearMagnificationSwitch,
  // Polygon stipple is off while a face is drawn as outlines or points.
  StippledOutlines,
  // Wide lines meet no blending and no lighting.
  WideLineEnds,
  // The current edge flag is on whenever a strip, fan or quad strip is drawn.
  EdgeFlagsOnStrips,
  // Outlined polygons cut by a user clip plane are given to the reference
  // cut already.
  OutlinesCutForTheReference,
  // The reference's integer matrices, light positions, directions, spot
  // values, attenuations and texture-generation planes are rounded from its
  // floats.
  IntegerFormsOffTheRule,
  // A proxy level after a probe refused with an error reads as cleared on
  // the reference.
  RefusedProxyCleared,
  // Materials Mesa holds back are applied on the reference before the
  // colour starts following a parameter.
  MaterialHeldBack,
};

struct AcceptedDifference {
  Accepted id;
  const char *name;
  const char *rule;
};

extern const AcceptedDifference kAcceptedDifferences[];
extern const int kAcceptedDifferenceCount;

} // namespace fuzz
