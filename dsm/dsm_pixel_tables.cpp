// The descriptor tables the pixel chains choose from. The scan takes rows
// in table order, so the order is the preference: fast paths first, then the
// board's own fragment stage, then software. A row without a function
// leaves its stages to the board once the access mode is set.
#include "dsm_pixel_paths.h"
#include "dsm_pixel_stages.h"

namespace {

// GL_STENCIL_INDEX, GL_RGB, GL_RGBA, RGBX with GL_UNSIGNED_BYTE.
constexpr uint32_t kColourSet = 0x200382;
// GL_COLOR_INDEX, GL_DEPTH_COMPONENT with GL_UNSIGNED_INT.
constexpr uint32_t kIndexSet = 0x02000005;

} // namespace

// Columns: stages; path flags, REMF, RMMF, BFD as value, mask; input
// formats and selector; output formats and selector; function; name.
const PixelStageDescriptor vtCorvanDSM_pixelStageTable[] = {
    {0x43, 0, 0, 0, 0xE000, 0, 0, 0, 0, 0x02200301, 0x02200301, 0x02200301, 0x02200301, vtCorvanDSM_copyBLT,
     "_vtCorvanDSM_copyBLT(GFP)"},
    {0x23, 0x01000000, 0x01000000, 0, 0xE000, 0, 0, 0, 0, 0x200100, 0x200100, 0x200300, 0x200300, vtCorvanDSM_fastDrawPixelsRGBAStage,
     "_vtCorvanDSM_fastDrawPixelsRGBA(UFP)"},
    {0x23, 0x01000000, 0x01000000, 0, 0xE000, 0, 0, 0, 0, 0x200080, 0x200080, 0x200300, 0x200300, vtCorvanDSM_fastDrawPixelsRGBStage,
     "_vtCorvanDSM_fastDrawPixelsRGB(UFP)"},
    {0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0x02000004, 0x02000004, 0x02000004, 0x02000004, vtCorvanDSM_drawDepth,
     "_vtCorvanDSM_drawDepth(FP)"},
    {0x03, 0, 0x04000000, 0, 0, 0, 0, 0, 0, 0x02000001, 0x02000001, 0x02000001, 0x02000001, nullptr,
     "hw_index(FP)"},
    {0x03, 0, 0x04000000, 0, 0, 0, 0, 0, 0, kColourSet, kColourSet, kColourSet, kColourSet, nullptr,
     "hw_rgba_or_sten(FP)"},
    {0x48, 0x800000, 0xC00000, 0, 0, 0, 0, 0, 0, 0x200200, 0x200200, 0x200100, 0x200100, vtCorvanDSM_readPixelGetPackRGBA8880,
     "_vtCorvanDSM_readPixelGetPackRGBA8880(GP)"},
    {0x40, 0, 0, 0, 0, 0, 0, 0, 0, kColourSet, kColourSet, kColourSet, kColourSet, vtCorvanDSM_readPixelGetRGBA8888,
     "_vtCorvanDSM_readPixelGetRGBA8888(G)"},
    {0x40, 0, 0, 0, 0, 0, 0, 0, 0, kIndexSet, kIndexSet, kIndexSet, kIndexSet, vtCorvanDSM_readPixelGetIndex,
     "_vtCorvanDSM_readPixelGetIndex(G)"},
    {0x37, 0, 0, 0, 0xE0DB, 0x20000, 0x20000, 0, 0, 0, 0, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelFastZoomRasterizer(UXZFP)"},
    {0x27, 0, 0, 0, 0xE0DB, 0x20000, 0x20000, 0, 0, 0, 0, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelFastZoomRasterizer(UZFP)"},
    {0x37, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelRasterizer(UXZFP)"},
    {0x33, 0, 0x4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelNoZoomRasterizer(UXFP)"},
    {0x27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelRasterizer(UZFP)"},
    {0x23, 0, 0x4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelNoZoomRasterizer(UFP)"},
    {0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kColourSet, kColourSet, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelRasterizer(UXZ)"},
    {0x24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kColourSet, kColourSet, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelRasterizer(UZ)"},
    {0x30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kColourSet, kColourSet, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelNoZoomRasterizer(UX)"},
    {0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kColourSet, kColourSet, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelNoZoomRasterizer(U)"},
    {0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kIndexSet, kIndexSet, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelRasterizer(UXZ)"},
    {0x24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kIndexSet, kIndexSet, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelRasterizer(UZ)"},
    {0x30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kIndexSet, kIndexSet, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelNoZoomRasterizer(UX)"},
    {0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kIndexSet, kIndexSet, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelNoZoomRasterizer(U)"},
    {0x17, 0, 0, 0, 0, 0, 0, 0, 0, 0x04000100, 0x04000100, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelRasterizer(XZFP)"},
    {0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0x04000100, 0x04000100, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelRasterizer(ZFP)"},
    {0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0x04000100, 0x04000100, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelNoZoomRasterizer(XFP)"},
    {0x14, 0x04000000, 0x04000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelRasterizer(XZ)"},
    {0x04, 0x04000000, 0x04000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelRasterizer(Z)"},
    {0x10, 0x04000000, 0x04000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelNoZoomRasterizer(X)"},
    {0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0x04000100, 0x04000100, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelNoZoomRasterizer(FP)"},
    {0x58, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_readPixelRasterizer,
     "_vtDSM_readPixelRasterizer(GXP)"},
    {0x48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_readPixelRasterizer,
     "_vtDSM_readPixelRasterizer(GP)"},
    {0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_readPixelRasterizer,
     "_vtDSM_readPixelRasterizer(G)"},
    {0x18, 0, 0, 0, 0, 0, 0, 0, 0, kColourSet, kColourSet, 0, 0, vtDSM_readPixelRasterizer,
     "_vtDSM_readPixelRasterizer(XP)"},
    {0x08, 0, 0, 0, 0, 0, 0, 0, 0, kColourSet, kColourSet, 0, 0, vtDSM_readPixelRasterizer,
     "_vtDSM_readPixelRasterizer(P)"},
    {0x18, 0, 0, 0, 0, 0, 0, 0, 0, kIndexSet, kIndexSet, 0, 0, vtDSM_readPixelRasterizer,
     "_vtDSM_readPixelRasterizer(XP)"},
    {0x08, 0, 0, 0, 0, 0, 0, 0, 0, kIndexSet, kIndexSet, 0, 0, vtDSM_readPixelRasterizer,
     "_vtDSM_readPixelRasterizer(P)"},
    {},
};

const PixelStageDescriptor vtCorvanDSM_bitmapStageTable[] = {
    {0x23, 0x01000000, 0x01000000, 0, 0, 0, 0, 0, 0, 0x08000001, 0x08000001, 0x08000001, 0x08000001, vtCorvanDSM_fastBitmap,
     "_vtCorvanDSM_fastBitmap(UFP)"},
    {0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0x08000001, 0x08000001, 0x08000001, 0x08000001, nullptr,
     "hw_bitmap(FP)"},
    {0x23, 0, 0, 0, 0xE019, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_bitmapSimpleRasterizer,
     "_vtDSM_bitmapSimpleRasterizer(UFP)"},
    {0x23, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_bitmapRasterizer,
     "_vtDSM_bitmapRasterizer(UFP)"},
    {0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0x08000001, 0x08000001, 0x08000001, 0x08000001, vtDSM_bitmapRasterizer,
     "_vtDSM_bitmapRasterizer(U)"},
    {},
};
