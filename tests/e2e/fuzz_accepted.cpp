#include "fuzz_accepted.h"

#include <iterator>

namespace fuzz {

const AcceptedDifference kAcceptedDifferences[] = {
    {Accepted::RectangleIsAPolygon, "Mesa flat-shades glRect with its last vertex",
     "GL 1.1 defines glRect as glBegin(GL_POLYGON) with the corners (x1,y1), (x2,y1), (x2,y2), (x1,y2), and a flat "
     "polygon takes the colour of its first vertex; Mesa draws a quad, whose flat colour is its fourth vertex's. The "
     "reference plays the rectangle as that polygon."},
    {Accepted::NoAlphaPlanes, "Mesa's image keeps alpha; the stack's window has no alpha planes",
     "Without alpha planes GL reads destination alpha as 1 (glCopyPixels sources, blending). The reference clears its "
     "alpha to 1 once and never writes it again (alpha off in every glColorMask it is given); GL_COLOR_WRITEMASK is "
     "compared on red, green and blue."},
};

const int kAcceptedDifferenceCount = int(std::size(kAcceptedDifferences));

} // namespace fuzz
