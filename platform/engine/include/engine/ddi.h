// The display-driver interface between the graphics engine stand-in and the
// kernel images: our own small definitions of the records, handles, numbers
// and driver-function signatures the display driver and the kernel module
// use. Records that hold no address keep their classic sizes (pinned below);
// records with addresses widen them to pointer size, so their byte counts
// come from sizeof.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32/win32.h" // BOOL, BYTE, WORD, DWORD, LONG, WCHAR, HANDLE, HWND, RECT, POINT, PIXELFORMATDESCRIPTOR

#define ENG_API extern "C" __attribute__((visibility("default")))

typedef uint32_t ULONG;
typedef uint16_t USHORT;
typedef uint8_t UCHAR;
typedef char CHAR;
typedef ULONG FLONG;
typedef int16_t SHORT;
typedef void *PVOID;
typedef CHAR *PCHAR;
typedef WCHAR *LPWSTR;
typedef const WCHAR *LPCWSTR;
typedef uintptr_t ULONG_PTR;
typedef size_t SIZE_T;
typedef LONG FIX;   // 28.4 fixed point
typedef ULONG MIX;  // two ROP2 codes: foreground in the low byte, background in the next
typedef ULONG ROP4; // two ROP3 codes: foreground in the low byte, background in the next
typedef ULONG HGLYPH;
typedef ULONG IDENT;

// Engine handles: opaque values, never dereferenced by the driver.
typedef struct HSURF__ *HSURF;
typedef HSURF HBITMAP; // a bitmap handle is a surface handle
typedef struct HPALETTE__ *HPALETTE;
typedef struct HSEMAPHORE__ *HSEMAPHORE;
typedef struct HDEV__ *HDEV;
// Driver-object handles fit in 32 bits (the kernel module hands them to
// clients as u32 context handles); 0 is never a handle.
typedef struct HDRVOBJ__ *HDRVOBJ;
// Driver-owned values the engine keeps for the driver.
typedef struct DHPDEV__ *DHPDEV;
typedef struct DHSURF__ *DHSURF;

typedef RECT RECTL;
typedef POINT POINTL;
struct SIZEL {
  LONG cx, cy;
};
struct POINTFIX {
  FIX x, y;
};

// ---------------------------------------------------------------------------
// Driver entry table.

struct DRVFN {
  ULONG iFunc;
  void (*pfn)(void); // cast to the PFN_Drv* type of iFunc
};
struct DRVENABLEDATA {
  ULONG iDriverVersion;
  ULONG c;
  DRVFN *pdrvfn;
};
#define DDI_DRIVER_VERSION_NT4 0x20000u
#define ENG_ENGINE_VERSION 0x20000u

// Driver function indexes.
#define INDEX_DrvEnablePDEV 0u
#define INDEX_DrvCompletePDEV 1u
#define INDEX_DrvDisablePDEV 2u
#define INDEX_DrvEnableSurface 3u
#define INDEX_DrvDisableSurface 4u
#define INDEX_DrvAssertMode 5u
#define INDEX_DrvResetPDEV 7u
#define INDEX_DrvDisableDriver 8u
#define INDEX_DrvCreateDeviceBitmap 10u
#define INDEX_DrvDeleteDeviceBitmap 11u
#define INDEX_DrvRealizeBrush 12u
#define INDEX_DrvDitherColor 13u
#define INDEX_DrvStrokePath 14u
#define INDEX_DrvFillPath 15u
#define INDEX_DrvStrokeAndFillPath 16u
#define INDEX_DrvPaint 17u
#define INDEX_DrvBitBlt 18u
#define INDEX_DrvCopyBits 19u
#define INDEX_DrvStretchBlt 20u
#define INDEX_DrvSetPalette 22u
#define INDEX_DrvTextOut 23u
#define INDEX_DrvEscape 24u
#define INDEX_DrvDrawEscape 25u
#define INDEX_DrvSetPointerShape 29u
#define INDEX_DrvMovePointer 30u
#define INDEX_DrvLineTo 31u
#define INDEX_DrvSynchronize 38u
#define INDEX_DrvGetModes 41u
#define INDEX_DrvSetPixelFormat 54u
#define INDEX_DrvDescribePixelFormat 55u
#define INDEX_DrvSwapBuffers 56u
#define INDEX_DrvGetDirectDrawInfo 59u
#define INDEX_DrvEnableDirectDraw 60u
#define INDEX_DrvDisableDirectDraw 61u
#define INDEX_LAST 89u

// ---------------------------------------------------------------------------
// Device description records.

#define LF_FACESIZE 32
struct LOGFONTW {
  LONG lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
  BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet;
  BYTE lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTW) == 92);

struct DEVINFO {
  FLONG flGraphicsCaps;
  LOGFONTW lfDefaultFont;
  LOGFONTW lfAnsiVarFont;
  LOGFONTW lfAnsiFixFont;
  ULONG cFonts;
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  HPALETTE hpalDefault;
};

struct CIECHROMA {
  LONG x, y, Y;
};
struct COLORINFO {
  CIECHROMA Red, Green, Blue, Cyan, Magenta, Yellow, AlignmentWhite;
  LONG RedGamma, GreenGamma, BlueGamma;
  LONG MagentaInCyanDye, YellowInCyanDye, CyanInMagentaDye;
  LONG YellowInMagentaDye, CyanInYellowDye, MagentaInYellowDye;
};
static_assert(sizeof(COLORINFO) == 120);

struct GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;
  ULONG ulVertSize;
  ULONG ulHorzRes;
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  ULONG flRaster;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  ULONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  ULONG ulAspectX;
  ULONG ulAspectY;
  ULONG ulAspectXY;
  LONG xStyleStep;
  LONG yStyleStep;
  LONG denStyleStep;
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;
  ULONG ulNumPalReg;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI;
  ULONG ulPrimaryOrder;
  ULONG ulHTPatternSize;
  ULONG ulHTOutputFormat;
  ULONG flHTFlags;
  ULONG ulVRefresh;
  ULONG ulBltAlignment;
  ULONG ulPanningHorzRes;
  ULONG ulPanningVertRes;
};
static_assert(sizeof(GDIINFO) == 264);

#define CCHDEVICENAME 32
#define CCHFORMNAME 32
struct DEVMODEW {
  WCHAR dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  SHORT dmOrientation, dmPaperSize, dmPaperLength, dmPaperWidth;
  SHORT dmScale, dmCopies, dmDefaultSource, dmPrintQuality;
  SHORT dmColor, dmDuplex, dmYResolution, dmTTOption, dmCollate;
  WCHAR dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod, dmICMIntent, dmMediaType, dmDitherType, dmReserved1, dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
};
static_assert(sizeof(DEVMODEW) == 220);
#define DM_BITSPERPEL 0x00040000u
#define DM_PELSWIDTH 0x00080000u
#define DM_PELSHEIGHT 0x00100000u
#define DM_DISPLAYFLAGS 0x00200000u
#define DM_DISPLAYFREQUENCY 0x00400000u
#define DM_PANNINGWIDTH 0x00800000u
#define DM_PANNINGHEIGHT 0x01000000u
#define DM_SPECVERSION 0x0401u

// flGraphicsCaps
#define GCAPS_BEZIERS 0x00000001u
#define GCAPS_GEOMETRICWIDE 0x00000002u
#define GCAPS_ALTERNATEFILL 0x00000004u
#define GCAPS_WINDINGFILL 0x00000008u
#define GCAPS_HALFTONE 0x00000010u
#define GCAPS_COLOR_DITHER 0x00000020u
#define GCAPS_MONO_DITHER 0x00000400u
#define GCAPS_OPAQUERECT 0x00001000u
#define GCAPS_PALMANAGED 0x00080000u
#define GCAPS_DITHERONREALIZE 0x00200000u
#define GCAPS_DIRECTDRAW 0x00004000u
#define GCAPS_ASYNCMOVE 0x00000100u
#define DT_RASDISPLAY 1u
#define TC_RA_ABLE 0x00002000u
#define PRIMARY_ORDER_CBA 4u
#define HT_PATSIZE_4x4_M 3u
#define HT_FLAG_ADDITIVE_PRIMS 4u
#define HT_FORMAT_8BPP 4u
#define HT_FORMAT_16BPP 5u
#define HT_FORMAT_24BPP 6u
#define HT_FORMAT_32BPP 7u

// ---------------------------------------------------------------------------
// Surfaces.

#define BMF_1BPP 1u
#define BMF_4BPP 2u
#define BMF_8BPP 3u
#define BMF_16BPP 4u
#define BMF_24BPP 5u
#define BMF_32BPP 6u
// EngCreateBitmap flags
#define BMF_TOPDOWN 0x0001u
#define BMF_NOZEROINIT 0x0002u
#define BMF_DONTCACHE 0x0004u
#define BMF_USERMEM 0x0008u
// Surface types
#define STYPE_BITMAP 0u
#define STYPE_DEVICE 1u
#define STYPE_DEVBITMAP 3u
// Hook flags of EngAssociateSurface
#define HOOK_BITBLT 0x00000001u
#define HOOK_STRETCHBLT 0x00000002u
#define HOOK_PLGBLT 0x00000004u
#define HOOK_TEXTOUT 0x00000008u
#define HOOK_PAINT 0x00000010u
#define HOOK_STROKEPATH 0x00000020u
#define HOOK_FILLPATH 0x00000040u
#define HOOK_STROKEANDFILLPATH 0x00000080u
#define HOOK_LINETO 0x00000100u
#define HOOK_COPYBITS 0x00000400u
#define HOOK_SYNCHRONIZE 0x00001000u
#define HOOK_SYNCHRONIZEACCESS 0x00004000u

struct SURFOBJ {
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;
  PVOID pvBits;
  PVOID pvScan0; // first pixel of the first scan line shown on top
  LONG lDelta;   // bytes from one scan line to the next (negative bottom-up)
  ULONG iUniq;
  ULONG iBitmapFormat;
  USHORT iType;
  USHORT fjBitmap;
};

// ---------------------------------------------------------------------------
// Palettes and colour translation.

#define PAL_INDEXED 0x00000001u
#define PAL_BITFIELDS 0x00000002u
#define PAL_RGB 0x00000004u
#define PAL_BGR 0x00000008u

struct PALOBJ {
  ULONG ulReserve;
};

#define XO_TRIVIAL 0x00000001u
#define XO_TABLE 0x00000002u
#define XO_TO_MONO 0x00000004u
struct XLATEOBJ {
  ULONG iUniq;
  FLONG flXlate;
  USHORT iSrcType;
  USHORT iDstType;
  ULONG cEntries;
  ULONG *pulXlate;
};

// ---------------------------------------------------------------------------
// Brushes, clipping, paths, text, transforms, line attributes.

struct BRUSHOBJ {
  ULONG iSolidColor; // 0xFFFFFFFF: not a solid colour, the brush has a pattern
  PVOID pvRbrush;    // the driver's realization, once made
  FLONG flColorType;
};

// Clip complexity (iDComplexity), the shape of the region (iFComplexity) and
// the enumeration mode.
#define DC_TRIVIAL 0u
#define DC_RECT 1u
#define DC_COMPLEX 3u
#define FC_RECT 1u
#define FC_RECT4 2u
#define FC_COMPLEX 3u
#define TC_RECTANGLES 4u
#define TC_PATHOBJ 2u
#define OC_BANK_CLIP 1u
// Enumeration
#define CT_RECTANGLES 0u
#define CD_RIGHTDOWN 0u
#define CD_LEFTDOWN 1u
#define CD_RIGHTUP 2u
#define CD_LEFTUP 3u
#define CD_ANY 4u
#define CD_LEFTWARDS 1u
#define CD_UPWARDS 2u

struct CLIPOBJ {
  ULONG iUniq;
  RECTL rclBounds;
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
};
// What CLIPOBJ_bEnum writes: a count and that many rectangles (right and
// bottom exclusive).
struct ENUMRECTS {
  ULONG c;
  RECTL arcl[1];
};

#define PD_BEGINSUBPATH 0x00000001u
#define PD_ENDSUBPATH 0x00000002u
#define PD_RESETSTYLE 0x00000004u
#define PD_CLOSEFIGURE 0x00000008u
#define PD_BEZIERS 0x00000010u
#define PO_BEZIERS 0x00000001u
#define PO_ELLIPSE 0x00000002u
struct PATHOBJ {
  FLONG fl;
  ULONG cCurves;
};
struct PATHDATA {
  FLONG flags;
  ULONG count;
  POINTFIX *pptfx;
};

struct GLYPHBITS {
  POINTL ptlOrigin; // offset of the bitmap's top-left from the glyph position
  SIZEL sizlBitmap;
  BYTE aj[1]; // 1 bpp rows, each padded to a whole byte, bit 7 leftmost
};
union GLYPHDEF {
  GLYPHBITS *pgb;
  PATHOBJ *ppo;
};
struct GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF *pgdf;
  POINTL ptl;
};
#define SO_FLAG_DEFAULT_PLACEMENT 0x00000001u
#define SO_HORIZONTAL 0x00000002u
#define SO_VERTICAL 0x00000004u
#define SO_REVERSED 0x00000008u
#define SO_ZERO_BEARINGS 0x00000010u
#define SO_CHAR_INC_EQUAL_BM_BASE 0x00000020u
#define SO_MAXEXT_EQUAL_BM_SIDE 0x00000040u
struct STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  ULONG ulCharInc; // fixed advance between glyphs, 0 when each has its own position
  RECTL rclBkGround;
  GLYPHPOS *pgp; // all glyph positions at once, or null (then STROBJ_bEnum)
  LPWSTR pwszOrg;
};

struct FONTOBJ {
  ULONG iUniq;
  ULONG iFace;
  ULONG cxMax;
  FLONG flFontType;
  ULONG_PTR iTTUniq;
  ULONG_PTR iFile;
  SIZEL sizLogResPpi;
  ULONG ulStyleSize;
  PVOID pvConsumer;
  PVOID pvProducer;
};

struct XFORMOBJ {
  ULONG ulReserved;
};

union FLOAT_LONG {
  float e;
  LONG l;
};
#define LA_GEOMETRIC 0x00000001u
#define LA_ALTERNATE 0x00000002u
#define LA_STARTGAP 0x00000004u
#define LA_STYLED 0x00000008u
struct LINEATTRS {
  FLONG fl;
  ULONG iJoin;
  ULONG iEndCap;
  FLOAT_LONG elWidth;
  float eMiterLimit;
  ULONG cstype;
  FLOAT_LONG *pstyle;
  FLOAT_LONG elStyleState;
};

// ROP2 codes of a MIX (R2_BLACK 1 .. R2_WHITE 16).
#define R2_BLACK 1u
#define R2_NOTMERGEPEN 2u
#define R2_MASKNOTPEN 3u
#define R2_NOTCOPYPEN 4u
#define R2_MASKPENNOT 5u
#define R2_NOT 6u
#define R2_XORPEN 7u
#define R2_NOTMASKPEN 8u
#define R2_MASKPEN 9u
#define R2_NOTXORPEN 10u
#define R2_NOP 11u
#define R2_MERGENOTPEN 12u
#define R2_COPYPEN 13u
#define R2_MERGEPENNOT 14u
#define R2_MERGEPEN 15u
#define R2_WHITE 16u

// ---------------------------------------------------------------------------
// Window objects: the engine tracks a window's visible client region for the
// driver and calls the driver's change procedure when it changes.

struct WNDOBJ {
  CLIPOBJ coClient;  // the region of the current notice (see WOC_*), else the visible client region
  PVOID pvConsumer;  // the driver's record, set with WNDOBJ_vSetConsumer
  RECTL rclClient;   // the client rectangle in screen pixels
  SURFOBJ *psoOwner; // the device surface the window lies on
};
// EngCreateWnd flags: which notices the driver wants.
#define WO_RGN_CLIENT_DELTA 0x00000001u
#define WO_RGN_CLIENT 0x00000002u
#define WO_RGN_SURFACE_DELTA 0x00000004u
#define WO_RGN_SURFACE 0x00000008u
#define WO_RGN_UPDATE_ALL 0x00000010u
#define WO_RGN_WINDOW 0x00000020u
// Notices given to the change procedure. During WOC_RGN_CLIENT_DELTA the
// window object's region is the part of the window that became visible;
// during WOC_RGN_SURFACE_DELTA the part of the screen the window gave up;
// during WOC_RGN_CLIENT (and otherwise) the whole visible client region.
// After WOC_DELETE the window object is gone.
#define WOC_RGN_CLIENT_DELTA 0x00000001u
#define WOC_RGN_CLIENT 0x00000002u
#define WOC_RGN_SURFACE_DELTA 0x00000004u
#define WOC_RGN_SURFACE 0x00000008u
#define WOC_CHANGED 0x00000010u
#define WOC_DELETE 0x00000020u
typedef void (*WNDOBJCHANGEPROC)(WNDOBJ *pwo, FLONG fl);

// Driver objects: a driver record with a clean-up procedure, owned by the
// process that created it; the engine runs the procedure when the object is
// deleted or its process ends.
struct DRIVEROBJ;
typedef BOOL (*FREEOBJPROC)(DRIVEROBJ *pDriverObj);
struct DRIVEROBJ {
  PVOID pvObj;
  FREEOBJPROC pFreeProc;
  HDEV hdev;
  DHPDEV dhpdev;
};

// DirectDraw records are the DirectDraw image's business: opaque here.
struct DD_HALINFO;
struct VIDEOMEMORY;
struct DD_CALLBACKS;
struct DD_SURFACECALLBACKS;
struct DD_PALETTECALLBACKS;

// Escapes the engine itself knows about.
#define ENG_QUERYESCSUPPORT 8u
#define ENG_OPENGL_CMD 4352u
// Byte offset in an OPENGL_CMD input record where the engine puts the
// window object of the device context's window (pointer-sized).
#define ENG_OGLCMD_WINDOW_OFFSET 8u
#define ENG_OGLCMD_FLAGS_OFFSET 4u
#define ENG_OGLCMD_FLAG_WINDOW 0x1u

// Pointer shapes
#define SPS_ERROR 0u
#define SPS_DECLINE 1u
#define SPS_ACCEPT_NOEXCLUDE 2u
#define SPS_ACCEPT_EXCLUDE 3u
#define SPS_CHANGE 0x00000001u
#define SPS_ASYNCCHANGE 0x00000002u
#define SPS_ANIMATESTART 0x00000004u
#define SPS_ANIMATEUPDATE 0x00000008u

// ---------------------------------------------------------------------------
// Driver function signatures, by index.

typedef BOOL (*PFN_DrvEnableDriver)(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA *pded);
typedef DHPDEV (*PFN_DrvEnablePDEV)(DEVMODEW *pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF *phsurfPatterns,
                                    ULONG cjCaps, ULONG *pdevcaps, ULONG cjDevInfo, DEVINFO *pdi, HDEV hdev,
                                    LPWSTR pwszDeviceName, HANDLE hDriver);
typedef void (*PFN_DrvCompletePDEV)(DHPDEV dhpdev, HDEV hdev);
typedef void (*PFN_DrvDisablePDEV)(DHPDEV dhpdev);
typedef HSURF (*PFN_DrvEnableSurface)(DHPDEV dhpdev);
typedef void (*PFN_DrvDisableSurface)(DHPDEV dhpdev);
typedef BOOL (*PFN_DrvAssertMode)(DHPDEV dhpdev, BOOL bEnable);
typedef HBITMAP (*PFN_DrvCreateDeviceBitmap)(DHPDEV dhpdev, SIZEL sizl, ULONG iFormat);
typedef void (*PFN_DrvDeleteDeviceBitmap)(DHSURF dhsurf);
typedef BOOL (*PFN_DrvRealizeBrush)(BRUSHOBJ *pbo, SURFOBJ *psoTarget, SURFOBJ *psoPattern, SURFOBJ *psoMask,
                                    XLATEOBJ *pxlo, ULONG iHatch);
typedef ULONG (*PFN_DrvDitherColor)(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG *pul);
typedef BOOL (*PFN_DrvStrokePath)(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo,
                                  POINTL *pptlBrushOrg, LINEATTRS *plineattrs, MIX mix);
typedef BOOL (*PFN_DrvPaint)(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix);
typedef BOOL (*PFN_DrvBitBlt)(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                              RECTL *prclTrg, POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush,
                              ROP4 rop4);
typedef BOOL (*PFN_DrvCopyBits)(SURFOBJ *psoDst, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDst,
                                POINTL *pptlSrc);
typedef BOOL (*PFN_DrvSetPalette)(DHPDEV dhpdev, PALOBJ *ppalo, FLONG fl, ULONG iStart, ULONG cColors);
typedef BOOL (*PFN_DrvTextOut)(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra,
                               RECTL *prclOpaque, BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, MIX mix);
typedef ULONG (*PFN_DrvEscape)(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
typedef ULONG (*PFN_DrvSetPointerShape)(SURFOBJ *pso, SURFOBJ *psoMask, SURFOBJ *psoColor, XLATEOBJ *pxlo,
                                        LONG xHot, LONG yHot, LONG x, LONG y, RECTL *prcl, FLONG fl);
typedef void (*PFN_DrvMovePointer)(SURFOBJ *pso, LONG x, LONG y, RECTL *prcl);
typedef BOOL (*PFN_DrvLineTo)(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                              RECTL *prclBounds, MIX mix);
typedef ULONG (*PFN_DrvGetModes)(HANDLE hDriver, ULONG cjSize, DEVMODEW *pdm);
typedef BOOL (*PFN_DrvSetPixelFormat)(SURFOBJ *pso, LONG iPixelFormat, HWND hwnd);
typedef LONG (*PFN_DrvDescribePixelFormat)(DHPDEV dhpdev, LONG iPixelFormat, ULONG cjpfd,
                                           PIXELFORMATDESCRIPTOR *ppfd);
typedef BOOL (*PFN_DrvSwapBuffers)(SURFOBJ *pso, WNDOBJ *pwo);
typedef BOOL (*PFN_DrvGetDirectDrawInfo)(DHPDEV dhpdev, DD_HALINFO *pHalInfo, DWORD *pdwNumHeaps,
                                         VIDEOMEMORY *pvmList, DWORD *pdwNumFourCCCodes, DWORD *pdwFourCC);
typedef BOOL (*PFN_DrvEnableDirectDraw)(DHPDEV dhpdev, DD_CALLBACKS *pCallBacks,
                                        DD_SURFACECALLBACKS *pSurfaceCallBacks,
                                        DD_PALETTECALLBACKS *pPaletteCallBacks);
typedef void (*PFN_DrvDisableDirectDraw)(DHPDEV dhpdev);
