// The application's options: one object per process, every value read from
// memory; the preferences save the whole object.
//
//   auto* options = __TypeSettingOptions::Instance();
//   if (options->Layout.Fullscreen.Value()) ...
//   options->Layout.Zoom.Value(2.0f);
//   options->Save();
#pragma once

#include "support-proxy/settings/settings_defaults.h"
#include "support-proxy/typed-settings/TypedSettings.h"

// (value, kind, stored key, default), in the order of loading and saving.
#define OPTIONS_GENERAL(V)                                                                          \
  V(DefaultPath, Text, L"Default path", ::TypedSettings::WhenFirstNeeded(GenerateDefaultPath))      \
  V(AllowAutomaticUpdates, Flag, L"Allow Automatic Updates",                                        \
    ::TypedSettings::WhenFirstNeeded(GenerateAllowAutomaticUpdates))                                \
  V(ShowGettingStartedatStart, Flag, L"Show getting started at start", true)                        \
  V(ShowWelcomeDialog, Flag, L"Show welcome dialog at start", true)                                 \
  V(ShowMakeDefaultDialog, Flag, L"Show make default dialog at start", true)                        \
  V(AllowLoadUnsignedPlugins, Flag, L"Allow to load unsigned plugins", IsAllowLoadUnsignedPlugins()) \
  V(ShowDlgAllowOrloAsDefaultToOpenPDF, Flag, L"Show window allow Orlo as default to open PDF", true) \
  V(AllowOrloAsDefaultToOpenPDF, Flag, L"Allow Orlo as default to open PDF", false)                 \
  V(PreviousAPPAsDefaultToOpenPDF, Text, L"Previous appication as default to open PDF", L"")        \
  V(EnableJavaScript, Flag, L"Enable JavaScript execution", true)

#define OPTIONS_LAYOUT(V)                                                \
  V(ViewState, Integer, L"View State", 2)                                \
  V(PageView, Integer, L"Page View", 2)                                  \
  V(Units, Integer, L"Units", 1)                                         \
  V(PageSize, Integer, L"Page Size", 0)                                  \
  V(Fullscreen, Flag, L"Fullscreen", false)                              \
  V(AllowRightToLeftReading, Flag, L"Allow right to left reading", false) \
  V(Zoom, Real, L"Zoom value", 1.0f)

#define OPTIONS_SNAPPING(V)                                   \
  V(Threshold, Real, L"Threshold", 5.0f)                      \
  V(DistanceVert, Real, L"Default vertical distance", 10.0f)  \
  V(DistanceHorz, Real, L"Default horizontal distance", 10.0f)

// The password lives in the credential store, never in the tree.
#define OPTIONS_PROXY(V)                                                      \
  V(EnableAuth, Flag, L"Proxy Server Requires Authentification", false)       \
  V(Username, Text, L"user", L"")                                             \
  V(Password, Secret, L"pass", L"")

#define OPTIONS_LOOK_AND_FEEL(V)                                                                  \
  V(TransformerAnchorRadius, Real, L"Transformer anchor radius", 4.0f)                            \
  V(TransformerOriginRadius, Real, L"Transformer origin radius", 7.0f)                            \
  V(TransformerScaleZoneRadius, Real, L"Transformer scale zone radius", 6.0f)                     \
  V(TransformerRotateZoneRadius, Real, L"Transformer rotate zone radius", 20.0f)                  \
  V(SnapLinesColor, Colour, L"Snap lines color", 0xFF00FF00u)                                     \
  V(SnapGuidesColor, Colour, L"Snap guides color", 0x7F0000FFu)                                   \
  V(SnapActiveGuideColor, Colour, L"Snap active guide color", 0xFF0000FFu)                        \
  V(GridShowOnlyDots, Flag, L"Grid show only dots", false)                                        \
  V(GridLinesColor, Colour, L"Grid lines color", 0x1F000000u)                                     \
  V(AnnotTransformerFrameColor, Colour, L"Annotation transformer frame color", 0xFF9B4AD9u)       \
  V(AnnotTransformerHighlightColor, Colour, L"Annotation transformer highlight color", 0x3F000000u) \
  V(MultiTransformerFrameColor, Colour, L"Multiselect transformer frame color", 0xFF639AE7u)      \
  V(MultiTransformerObjectColor, Colour, L"Multiselect transformer object color", 0x6C419BEAu)    \
  V(TextEditSelectionColor, Colour, L"Text edit selection color", 0x5F0072C6u)                    \
  V(TextTransformerFrameColor, Colour, L"Text transformer frame color", 0xFF0072C6u)              \
  V(TextTransformerHighlightColor, Colour, L"Text transformer highlight color", 0x3F000000u)      \
  V(ImageTransformerFrameColor, Colour, L"Image transformer frame color", 0xFFFF0000u)            \
  V(ImageTransformerClippingColor, Colour, L"Image transformer clipping color", 0x3FFF0000u)      \
  V(ImageTransformerHighlightColor, Colour, L"Image transformer highlight color", 0x3F000000u)    \
  V(ClipEditTransformerFrameColor, Colour, L"Clip edit transformer frame color", 0xFFA00A0Au)     \
  V(ClipEditTransformerObjectColor, Colour, L"Clip edit transformer object color", 0x33A00A0Au)   \
  V(ClipEditTransformerHighlightColor, Colour, L"Clip edit transformer highlight color", 0x3F000000u) \
  V(ClipCreationFrameColor, Colour, L"Clip creation frame color", 0xFFFF0000u)                    \
  V(ImageCropTransformerFrameColor, Colour, L"Image crop transformer frame color", 0xFF0A0A0Au)   \
  V(ImageCropTransformerObjectColor, Colour, L"Image crop transformer object color", 0xFFFF0000u) \
  V(ImageCropTransformerAreaColor, Colour, L"Image crop transformer area color", 0x9FFFFFFFu)     \
  V(WidgetCreationFrameColor, Colour, L"Widget creation frame color", 0xFF4D82B8u)                \
  V(TextCopySelectionColor, Colour, L"Text copy selection color", 0x5F6CBFFFu)

#define OPTIONS_FONTS(V)                                                   \
  V(DefaultFontFamily, Text, L"Default Font Family", L"Times New Roman")   \
  V(DefaultFontFormat, Integer, L"Default Font Format", 1)                 \
  V(DefaultFontSize, Integer, L"Default Font Size", 12)                    \
  V(MinFontSize, Integer, L"Min Font Size", 1)                             \
  V(MaxFontSize, Integer, L"Max Font Size", 1638)

#define OPTIONS_GRAPHICS(V)                                                             \
  V(NumDeferredRenderThreads, Integer, L"The number of deferred render threads", 4)     \
  V(UseGPUAcceleratedGraphics, Flag, L"Use GPU Accelerated Graphics", true)             \
  V(ViewCornerAnimation, Flag, L"Animate page corner in 3D View Mode", true)            \
  V(ImageFiltering, Flag, L"Image Filtering", true)                                    \
  V(GlyphCacheBytes, Integer, L"Glyph cache size in bytes", 67108864)                 \
  V(PageBitmapBytes, Integer, L"Page bitmap budget in bytes", 104857600)

// (sub-group, node, default width, default height) of the Forms group.
#define OPTIONS_FORM_SIZES(S)                         \
  S(TextFieldSize, L"TextFieldSize", 151, 20)         \
  S(PushButtonSize, L"PushButtonSize", 73, 20)        \
  S(RadioButtonSize, L"RadioButtonSize", 15, 15)      \
  S(CheckBoxSize, L"CheckBoxSize", 15, 15)            \
  S(ListBoxSize, L"ListBoxSize", 100, 73)             \
  S(ComboBoxSize, L"ComboBoxSize", 73, 20)            \
  S(SignatureSize, L"SignatureSize", 185, 140)

#define TS_FORM_SIZE_GROUP(Sub, NodeName, W, H)                                          \
  struct __TypeGroup##Sub : ::TypedSettings::Group {                                    \
    __TypeGroup##Sub() : ::TypedSettings::Group(NodeName) {}                            \
    TS_DECLARE_VALUE(Width, Integer, L"Width", W)                                        \
    TS_DECLARE_VALUE(Height, Integer, L"Height", H)                                      \
    void _wire_values() {                                                                \
      _wire(Width);                                                                      \
      _wire(Height);                                                                     \
    }                                                                                    \
    template <class F>                                                                   \
    void _for_each_value(F&& visit, const std::wstring& parent) {                       \
      const std::wstring path = parent + L"\\" + Name();                                 \
      visit(path, Width);                                                                \
      visit(path, Height);                                                               \
    }                                                                                    \
  };                                                                                     \
  __TypeGroup##Sub Sub;
#define TS_WIRE_SUB_GROUP(Sub, NodeName, W, H) _wire_group(Sub);
#define TS_VISIT_SUB_GROUP(Sub, NodeName, W, H) Sub._for_each_value(visit, path);

class __TypeSettingOptions : public TypedSettings::SettingSet {
  TS_SET_COMMON(__TypeSettingOptions, 'O', 'p', 't', 'i', L"Options")

  TS_GROUP(General, L"General", OPTIONS_GENERAL)
  TS_GROUP(Graphics, L"Graphics", OPTIONS_GRAPHICS)
  TS_GROUP(Layout, L"Layout", OPTIONS_LAYOUT)
  TS_GROUP(Fonts, L"Fonts", OPTIONS_FONTS)

  struct __TypeGroupForms : ::TypedSettings::Group {
    __TypeGroupForms() : ::TypedSettings::Group(L"Forms") {}
    OPTIONS_FORM_SIZES(TS_FORM_SIZE_GROUP)
    TS_DECLARE_VALUE(HighlightColor, Colour, L"HighlightColor", 0x3F000000u)
    // Every size, sub-group by sub-group, then the highlight colour.
    void _wire_values() {
      OPTIONS_FORM_SIZES(TS_WIRE_SUB_GROUP)
      _wire(HighlightColor);
    }
    template <class F>
    void _for_each_value(F&& visit, const std::wstring& = std::wstring()) {
      const std::wstring path = Name();
      OPTIONS_FORM_SIZES(TS_VISIT_SUB_GROUP)
      visit(path, HighlightColor);
    }
  };

  TS_GROUP(Proxy, L"Proxy", OPTIONS_PROXY)
  TS_GROUP(Snapping, L"Snapping", OPTIONS_SNAPPING)
  TS_GROUP(LookAndFeel, L"LookAndFeel", OPTIONS_LOOK_AND_FEEL)

  __TypeGroupGeneral General;
  __TypeGroupGraphics Graphics;
  __TypeGroupLayout Layout;
  __TypeGroupFonts Fonts;
  __TypeGroupForms Forms;
  __TypeGroupProxy Proxy;
  __TypeGroupSnapping Snapping;
  __TypeGroupLookAndFeel LookAndFeel;

  // Visits every value as (group path below "Options", value object).
  template <class F>
  void _for_each_value(F&& visit) {
    General._for_each_value(visit);
    Graphics._for_each_value(visit);
    Layout._for_each_value(visit);
    Fonts._for_each_value(visit);
    Forms._for_each_value(visit);
    Proxy._for_each_value(visit);
    Snapping._for_each_value(visit);
    LookAndFeel._for_each_value(visit);
  }
};
