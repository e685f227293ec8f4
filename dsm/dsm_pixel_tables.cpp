// The descriptor tables the pixel chains choose from. The scan takes rows
// in table order, so the order is the preference: fast paths first, then the
// board's own fragment stage, then software. A row without a function
// leaves its stages to the board once the access mode is set.
#include "pixel_engine.h"
#include "dsm_pixel_masks.h"
#include "dsm_pixel_paths.h"
#include "dsm_pixel_stages.h"
#include "dsm_selection_flags.h"

namespace {

// Format and type bits share one mask word, so a set names both what a pixel holds and how its
// values are stored. Stencil sits here with the colours, not with the indexes: the get stage that
// takes this set, vtCorvanDSM_readPixelGetRGBA8888, picks access mode 14 for stencil and 12 for
// colour. Moved to the other set, stencil would reach vtCorvanDSM_readPixelGetIndex, which tells
// only depth from the rest.
constexpr uint32_t kColourSet =
    DSM_MASK_STENCIL_INDEX | DSM_MASK_RGB | DSM_MASK_RGBA | DSM_MASK_RGBX | DSM_MASK_UNSIGNED_BYTE;
// The formats with one value per pixel, held as unsigned ints. vtCorvanDSM_readPixelGetIndex
// serves them with access mode 13 for depth and 12 for colour index. A row holds one set per side,
// so the software rows that stop after unpack or zoom come in pairs: stage word 0x24 appears once
// with kColourSet as its output and again further down with kIndexSet. A change to one row of a
// pair usually belongs in the other too.
constexpr uint32_t kIndexSet = DSM_MASK_COLOR_INDEX | DSM_MASK_DEPTH_COMPONENT | DSM_MASK_UNSIGNED_INT;
// What the board copies: colour index, RGBA and RGBX as bytes or words.
constexpr uint32_t kCopyable =
    DSM_MASK_COLOR_INDEX | DSM_MASK_RGBA | DSM_MASK_RGBX | DSM_MASK_UNSIGNED_BYTE | DSM_MASK_UNSIGNED_INT;
// The output side of both fast draw rows, which take a target with or without alpha. The fast pack
// row is stricter: it wants RGBX in and RGBA out, because its converters write 0xFF as the alpha
// of each pixel and would lose one the buffer really held.
constexpr uint32_t kRgbaOrRgbx = DSM_FB_MASK_RGBA | DSM_FB_MASK_RGBX;
// Input of the fast RGB row alone, with format and type both named. RGBA images have the row above
// it, and an RGB image that fails this row's path-flag or REMF test goes on to the rows below.
constexpr uint32_t kRgbBytes = DSM_MASK_RGB | DSM_MASK_UNSIGNED_BYTE;
// What the software rows with fragment work but no unpack or get stage take in: 0x17, 0x07, 0x13
// and 0x03. An earlier stage must have left the pixels as RGBA floats. Their output columns are 0
// because these rows end in the frame buffer. The 0x03 row stands after the two board rows of the
// same stage word, which demand that DSM_PATH_COPY be clear, so a copy's float pixels can still
// find a row for their last stages.
constexpr uint32_t kRgbaFloats = DSM_MASK_RGBA | DSM_MASK_FLOAT;
// Stands in the REMF mask column beside a value of 0, so a row using it fits only while all three
// bits are clear: with REMF_TEXTURE_2D set, the masked word is not 0 and the row is passed over.
// The board copy and the fast RGBA row use it as it is; the sets below add further bits. A new
// texture target's bit belongs here, or those rows would go on taking images that need texturing.
constexpr uint32_t kNoTexturing = REMF_TEXTURE_1D | REMF_TEXTURE_2D | REMF_TEXTURE_3D;
// The fast RGB row's words carry 1, not 255, where the alpha goes: an RGB
// image under the alpha test or blending (alpha 1 by GL) takes the pass.
constexpr uint32_t kNoTexturingOrAlphaWork = kNoTexturing | REMF_ALPHA_TEST | REMF_BLEND;
// The fast zoom rows: no texturing, alpha test, blending, fog, stencil test
// or logic operation.
constexpr uint32_t kNoFragmentWork = kNoTexturing | REMF_ALPHA_TEST | REMF_BLEND | REMF_FOG | REMF_STENCIL_TEST |
                                     REMF_COLOR_LOGIC_OP | REMF_INDEX_LOGIC_OP;
// Narrower than kNoFragmentWork: blending and the logic operations are left out, so a bitmap drawn
// with either may still take vtDSM_bitmapSimpleRasterizer. Texturing, the alpha test, fog or the
// stencil test sends it to the next row, which has the same stages 0x23 and no conditions.
constexpr uint32_t kNoBitmapFragmentWork = kNoTexturing | REMF_ALPHA_TEST | REMF_FOG | REMF_STENCIL_TEST;

} // namespace

// Columns: stages; path flags, REMF, RMMF, BFD as value, mask; input
// formats and selector; output formats and selector; function; name.
const PixelStageDescriptor vtCorvanDSM_pixelStageTable[] = {
    // Not for fogged colour indexes: the board fogs only RGBA copies, the
    // software pass fogs indexes.
    {0x43, 0, DSM_PATH_INDEX_FOG, 0, kNoTexturing, 0, 0, 0, 0, kCopyable, kCopyable, kCopyable, kCopyable, vtCorvanDSM_copyBLT,
     "_vtCorvanDSM_copyBLT(GFP)"},
    {0x23, DSM_PATH_UNPACK_PLAIN, DSM_PATH_UNPACK_PLAIN, 0, kNoTexturing, 0, 0, 0, 0, DSM_FB_MASK_RGBA, DSM_FB_MASK_RGBA, kRgbaOrRgbx, kRgbaOrRgbx, vtCorvanDSM_fastDrawPixelsRGBAStage,
     "_vtCorvanDSM_fastDrawPixelsRGBA(UFP)"},
    {0x23, DSM_PATH_UNPACK_PLAIN, DSM_PATH_UNPACK_PLAIN, 0, kNoTexturingOrAlphaWork, 0, 0, 0, 0, kRgbBytes, kRgbBytes, kRgbaOrRgbx, kRgbaOrRgbx, vtCorvanDSM_fastDrawPixelsRGBStage,
     "_vtCorvanDSM_fastDrawPixelsRGB(UFP)"},
    {0x03, 0, 0, 0, 0, 0, 0, 0, 0, DSM_FB_MASK_DEPTH, DSM_FB_MASK_DEPTH, DSM_FB_MASK_DEPTH, DSM_FB_MASK_DEPTH, vtCorvanDSM_drawDepth,
     "_vtCorvanDSM_drawDepth(FP)"},
    {0x03, 0, DSM_PATH_COPY, 0, 0, 0, 0, 0, 0, DSM_FB_MASK_INDEX, DSM_FB_MASK_INDEX, DSM_FB_MASK_INDEX, DSM_FB_MASK_INDEX, nullptr,
     "hw_index(FP)"},
    {0x03, 0, DSM_PATH_COPY, 0, 0, 0, 0, 0, 0, kColourSet, kColourSet, kColourSet, kColourSet, nullptr,
     "hw_rgba_or_sten(FP)"},
    {0x48, DSM_PATH_PACK_PLAIN, DSM_PATH_PACK_PLAIN | DSM_PATH_ALWAYS_CLEAR, 0, 0, 0, 0, 0, 0, DSM_FB_MASK_RGBX, DSM_FB_MASK_RGBX, DSM_FB_MASK_RGBA, DSM_FB_MASK_RGBA, vtCorvanDSM_readPixelGetPackRGBA8880,
     "_vtCorvanDSM_readPixelGetPackRGBA8880(GP)"},
    {0x40, 0, 0, 0, 0, 0, 0, 0, 0, kColourSet, kColourSet, kColourSet, kColourSet, vtCorvanDSM_readPixelGetRGBA8888,
     "_vtCorvanDSM_readPixelGetRGBA8888(G)"},
    {0x40, 0, 0, 0, 0, 0, 0, 0, 0, kIndexSet, kIndexSet, kIndexSet, kIndexSet, vtCorvanDSM_readPixelGetIndex,
     "_vtCorvanDSM_readPixelGetIndex(G)"},
    {0x37, 0, 0, 0, kNoFragmentWork, RMMF_FB_SIMPLE_WRITE, RMMF_FB_SIMPLE_WRITE, 0, 0, 0, 0, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelFastZoomRasterizer(UXZFP)"},
    {0x27, 0, 0, 0, kNoFragmentWork, RMMF_FB_SIMPLE_WRITE, RMMF_FB_SIMPLE_WRITE, 0, 0, 0, 0, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelFastZoomRasterizer(UZFP)"},
    {0x37, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelRasterizer(UXZFP)"},
    {0x33, 0, DSM_STAGE_ZOOM, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelNoZoomRasterizer(UXFP)"},
    {0x27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelRasterizer(UZFP)"},
    {0x23, 0, DSM_STAGE_ZOOM, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_drawPixelRasterizerStage,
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
    {0x17, 0, 0, 0, 0, 0, 0, 0, 0, kRgbaFloats, kRgbaFloats, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelRasterizer(XZFP)"},
    {0x07, 0, 0, 0, 0, 0, 0, 0, 0, kRgbaFloats, kRgbaFloats, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelRasterizer(ZFP)"},
    {0x13, 0, 0, 0, 0, 0, 0, 0, 0, kRgbaFloats, kRgbaFloats, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelNoZoomRasterizer(XFP)"},
    {0x14, DSM_PATH_COPY, DSM_PATH_COPY, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelRasterizer(XZ)"},
    {0x04, DSM_PATH_COPY, DSM_PATH_COPY, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelRasterizer(Z)"},
    {0x10, DSM_PATH_COPY, DSM_PATH_COPY, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_drawPixelRasterizerStage,
     "_vtDSM_drawPixelNoZoomRasterizer(X)"},
    {0x03, 0, 0, 0, 0, 0, 0, 0, 0, kRgbaFloats, kRgbaFloats, 0, 0, vtDSM_drawPixelRasterizerStage,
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

// Bitmaps have their own, shorter table with the same columns. The two software rows for 0x23 must
// keep their order: vtDSM_bitmapRasterizer has no conditions there, so placed first it would hide
// the simple one. The last row, 0x20, only unpacks and has the bitmap format on both sides, which
// is the input hw_bitmap asks for. The empty row ends the table and must stay last; a null
// function alone does not mark the end, since hw_bitmap has none either.
const PixelStageDescriptor vtCorvanDSM_bitmapStageTable[] = {
    {0x23, DSM_PATH_UNPACK_PLAIN, DSM_PATH_UNPACK_PLAIN, 0, 0, 0, 0, 0, 0, DSM_FB_MASK_BITMAP, DSM_FB_MASK_BITMAP, DSM_FB_MASK_BITMAP, DSM_FB_MASK_BITMAP, vtCorvanDSM_fastBitmap,
     "_vtCorvanDSM_fastBitmap(UFP)"},
    {0x03, 0, 0, 0, 0, 0, 0, 0, 0, DSM_FB_MASK_BITMAP, DSM_FB_MASK_BITMAP, DSM_FB_MASK_BITMAP, DSM_FB_MASK_BITMAP, nullptr,
     "hw_bitmap(FP)"},
    {0x23, 0, 0, 0, kNoBitmapFragmentWork, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_bitmapSimpleRasterizer,
     "_vtDSM_bitmapSimpleRasterizer(UFP)"},
    {0x23, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, vtDSM_bitmapRasterizer,
     "_vtDSM_bitmapRasterizer(UFP)"},
    {0x20, 0, 0, 0, 0, 0, 0, 0, 0, DSM_FB_MASK_BITMAP, DSM_FB_MASK_BITMAP, DSM_FB_MASK_BITMAP, DSM_FB_MASK_BITMAP, vtDSM_bitmapRasterizer,
     "_vtDSM_bitmapRasterizer(U)"},
    {},
};
