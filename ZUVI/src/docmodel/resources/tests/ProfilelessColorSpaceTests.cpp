// Separation and DeviceN: tint transforms, their failures, NChannel mixing,
// initial colours and damaged arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/tests/ResourceTestSupport.h"
#include "util/Exception.h"

namespace Core {
namespace {

using testing::ResourceFile;



// Runs small Separation and DeviceN arrays through the colour space loader and checks the colours
// they convert to, mostly as eight-digit hex strings. A test builds its own in-memory document in
// a ResourceFile, adds function streams to it and splices their references into the array text
// through Ref. Space parses that text and returns a colour space or null, which is asserted before
// tints are converted. TransformToRgb packs alpha in the top byte, so opaque red reads FFFF0000,
// while the buffer form writes three bytes a pixel without alpha.
std::string Hex(uint32_t v) {
  char text[16];
  snprintf(text, sizeof text, "%08X", v);
  return text;
}

// Writes generation 0 whatever the reference holds, so it suits only objects of generation 0.
std::string Ref(const PDFObjectReference& r) { return std::to_string(r.GetNumber()) + " 0 R"; }

// Linear from white to red: tint 0 gives (1, 1, 1), tint 1 gives (1, 0, 0) and tint 0.5 gives (1,
// 0.5, 0.5).
const char* const kRedTint = "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>";

TEST(ColorSpaceSeparation, TintsThroughTheirTransform) {
  ResourceFile f;
  const float tints[] = {1.0f, 0.0f, 0.5f};
  auto red = f.Space(std::string("[/Separation /Red /DeviceRGB ") + kRedTint + "]");
  ASSERT_TRUE(red);
  EXPECT_EQ(red->GetFamily(), ColorSpaceFamily_Separation);
  EXPECT_EQ(red->GetInitialColor(), std::vector<float>{1.0f});
  EXPECT_EQ(static_cast<ColorSpaceSeparation*>(red.get())->GetColorantName(), "Red");
  EXPECT_EQ(Hex(red->TransformToRgb(&tints[0], RenderingIntent_Perceptual)), "FFFF0000");
  EXPECT_EQ(Hex(red->TransformToRgb(&tints[1], RenderingIntent_Perceptual)), "FFFFFFFF");
  // 0.5 x 255 is 127.5 and 7F is 127, so the fraction is cut off; rounding up would give 80.
  EXPECT_EQ(Hex(red->TransformToRgb(&tints[2], RenderingIntent_Perceptual)), "FFFF7F7F");
  const unsigned char packed[3] = {255, 0, 127};
  unsigned char rgb[9];
  red->TransformBufferToRgb(packed, 3, RenderingIntent_Perceptual, rgb);
  EXPECT_EQ(std::vector<int>(rgb, rgb + 9), (std::vector<int>{255, 0, 0, 255, 255, 255, 255, 127, 127}));

  // The same in each function type: sampled (0), stitching (3), calculator (4).
  const PDFObjectReference sampled = f.AddStream(
      "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8 >>",
      std::string("\xFF\xFF\xFF\xFF\x00\x00", 6));
  // For tint t, "1 exch sub" leaves 1 - t, "1 exch" puts a 1 beneath it and "dup" doubles the top,
  // so the outputs are 1, 1 - t, 1 - t: red at 1, white at 0.
  const PDFObjectReference calculator =
      f.AddStream("<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] >>", "{ 1 exch sub 1 exch dup }");
  // A single subfunction needs no bounds, and Encode [0 1] passes the tint on unchanged, so the
  // result must equal kRedTint alone.
  const std::string stitching = std::string("<< /FunctionType 3 /Domain [0 1] /Functions [") + kRedTint +
                                "] /Bounds [] /Encode [0 1] >>";
  // The sample table is FF FF FF for tint 0 and FF 00 00 for tint 1; its length of 6 is passed
  // because a plain C string would end at the first zero byte. Only the two end points are
  // compared here.
  for (const std::string& fn : {Ref(sampled), stitching}) {
    SCOPED_TRACE(fn);
    auto cs = f.Space("[/Separation /Red /DeviceRGB " + fn + "]");
    ASSERT_TRUE(cs);
    EXPECT_EQ(Hex(cs->TransformToRgb(&tints[0], RenderingIntent_Perceptual)), "FFFF0000");
    EXPECT_EQ(Hex(cs->TransformToRgb(&tints[1], RenderingIntent_Perceptual)), "FFFFFFFF");
  }
  auto calc = f.Space("[/Separation /Red /DeviceRGB " + Ref(calculator) + "]");
  ASSERT_TRUE(calc);
  EXPECT_EQ(Hex(calc->TransformToRgb(&tints[0], RenderingIntent_Perceptual)), "FFFF0000");
  EXPECT_EQ(Hex(calc->TransformToRgb(&tints[1], RenderingIntent_Perceptual)), "FFFFFFFF");
}

TEST(ColorSpaceSeparation, MissingFailingAndShortTintTransforms) {
  ResourceFile f;
  const float tint = 0.3f;
  // Taken from the shared CMYK space instead of a literal, so the test holds whatever RGB value
  // its black converts to.
  const std::string black = Hex(ColorSpaceRepository::defaultCmyk->TransformToRgb(
      ColorSpaceRepository::defaultCmyk->GetInitialColor().data(), RenderingIntent_Perceptual));
  // No tint transform, or one that fails: the alternate's initial colour.
  auto none = f.Space("[/Separation /Spot /DeviceCMYK]");
  ASSERT_TRUE(none);
  EXPECT_EQ(Hex(none->TransformToRgb(&tint, RenderingIntent_Perceptual)), black);
  // The stack starts with one tint, so the second pop underflows. The space still loads; the
  // failure comes only when a colour is converted.
  const PDFObjectReference failing =
      f.AddStream("<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] >>", "{ pop pop pop pop pop }");
  auto throws = f.Space("[/Separation /Spot /DeviceCMYK " + Ref(failing) + "]");
  ASSERT_TRUE(throws);
  EXPECT_EQ(Hex(throws->TransformToRgb(&tint, RenderingIntent_Perceptual)), black);

  // One output where the alternate has three: the rest are 0.
  auto shortTint = f.Space("[/Separation /R /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>]");
  ASSERT_TRUE(shortTint);
  const float full = 1.0f;
  // The function yields just the red value, 1. Green and blue have to be filled with zeros, or the
  // colour would depend on what the buffer held before.
  EXPECT_EQ(Hex(shortTint->TransformToRgb(&full, RenderingIntent_Perceptual)), "FFFF0000");
  // A function of more inputs than the one tint reads zeros for the rest.
  auto wide = f.Space(
      "[/Separation /R /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>]");
  ASSERT_TRUE(wide);
  EXPECT_EQ(Hex(wide->TransformToRgb(&full, RenderingIntent_Perceptual)), "FFFFFFFF");
}

TEST(ColorSpaceSeparation, AnAlternateThatDoesNotLoadFailsWithCode64) {
  ResourceFile f;
  ColorSpaceSeparation sep;
  auto array = f.Parse(std::string("[/Separation /Spot /NoSuchSpace ") + kRedTint + "]");
  try {
    // Loaded directly and not through Space, because the repository turns this failure into a null
    // space and hides the code and message.
    sep.Load(array.get(), f.Repo(), nullptr);
    ADD_FAILURE() << "loaded";
  } catch (const Exception& e) {
    EXPECT_EQ(e.GetCode(), 64);
    EXPECT_EQ(e.GetMessage(), "Invalid entry in /Alternative");
  }
  EXPECT_FALSE(sep.IsLoaded());
  // Through the repository: no space.
  EXPECT_FALSE(f.Space(std::string("[/Separation /Spot /NoSuchSpace ") + kRedTint + "]"));
  // Arrays too short to name anything load an empty space that converts to 0.
  auto bare = f.Space("[/Separation]");
  ASSERT_TRUE(bare);
  const float t = 1.0f;
  // Zero in all four bytes is transparent, unlike the opaque black FF000000 that a DeviceN space
  // without a target gives.
  EXPECT_EQ(bare->TransformToRgb(&t, RenderingIntent_Perceptual), 0u);
}

TEST(ColorSpaceDeviceN, TintsMixesAndLimits) {
  ResourceFile f;
  // The program pushes 0 on top of the two tints, so (a, b) becomes the RGB colour (a, b, 0); 1
  // and 0.5 give FF, 7F, 00.
  const PDFObjectReference twoToRgb =
      f.AddStream("<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] >>", "{ 0 }");
  auto dn = f.Space("[/DeviceN [/A /B] /DeviceRGB " + Ref(twoToRgb) + "]");
  ASSERT_TRUE(dn);
  EXPECT_EQ(dn->GetComponentsCount(), 2);
  EXPECT_EQ(dn->GetInitialColor(), (std::vector<float>{1, 1}));
  const float ab[2] = {1.0f, 0.5f};
  EXPECT_EQ(Hex(dn->TransformToRgb(ab, RenderingIntent_Perceptual)), "FFFF7F00");
  // Two pixels of two tints each: (255, 0) turns red and (0, 255) turns green.
  const unsigned char packed[4] = {255, 0, 0, 255};
  unsigned char rgb[6];
  dn->TransformBufferToRgb(packed, 2, RenderingIntent_Perceptual, rgb);
  EXPECT_EQ(std::vector<int>(rgb, rgb + 6), (std::vector<int>{255, 0, 0, 0, 255, 0}));

  // Without a target: opaque black.
  auto lost = f.Space("[/DeviceN [/A] /NoSuchSpace " + Ref(twoToRgb) + "]");
  // An alternate that cannot load makes a Separation space fail, but a DeviceN space still loads
  // and falls back at conversion.
  ASSERT_TRUE(lost);
  EXPECT_EQ(Hex(lost->TransformToRgb(ab, RenderingIntent_Perceptual)), "FF000000");

  // Unloaded and reloaded: the same components.
  const PDFObjectReference held = f.Add("[/DeviceN [/A /B /C] /DeviceRGB " + Ref(twoToRgb) + "]");
  // Loaded by reference because Reload needs an indirect object to read again. Only the count is
  // checked, so the function's two inputs need not match the three colorants.
  auto three = f.Space(held);
  ASSERT_TRUE(three);
  three->Unload();
  three->Reload(f.Repo());
  EXPECT_EQ(three->GetComponentsCount(), 3);

  // Damaged colorant lists give nothing.
  std::string many = "[/DeviceN [";
  for (int i = 0; i < 100000; ++i) many += "/C" + std::to_string(i) + " ";
  many += "] /DeviceRGB " + Ref(twoToRgb) + "]";
  for (const std::string& bad : {many, std::string("[/DeviceN [] /DeviceRGB]"), std::string("[/DeviceN [1 /A] /DeviceRGB]"),
                                 std::string("[/DeviceN /A /DeviceRGB]")}) {
    // The first string holds 100000 names, so the trace is cut to its first 40 characters.
    SCOPED_TRACE(bad.substr(0, 40));
    EXPECT_FALSE(f.Space(bad));
  }
}

TEST(ColorSpaceDeviceN, NChannelOverCmykAddsProcessAndSpotColorants) {
  ResourceFile f;
  const std::string attributes =
      "<< /Subtype /NChannel /Process << /ColorSpace /DeviceCMYK /Components [/Cyan /Magenta /Yellow /Black] >> "
      "/Colorants << /Spot [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
      "/C1 [0.5 0 0 0] /N 1 >>] >> >>";
  // The array's own tint transform has a single output and could only fill cyan. Finding 0.6 in
  // magenta below therefore shows that the tints were routed by the NChannel attributes.
  auto process = f.Space("[/DeviceN [/Cyan /Magenta] /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] "
                         "/N 1 >> " + attributes + "]");
  ASSERT_TRUE(process);
  auto* dn = static_cast<ColorSpaceDeviceN*>(process.get());
  EXPECT_TRUE(dn->IsNChannel());
  EXPECT_EQ(dn->GetAlternate(), ColorSpaceRepository::defaultCmyk);
  EXPECT_EQ(dn->MapNChannelColorantIndex(1), 1);
  float cmyk[4];
  const float cm[2] = {0.7f, 0.6f};
  dn->TransformToAlternate(cm, cmyk);
  EXPECT_FLOAT_EQ(cmyk[0], 0.7f);
  EXPECT_FLOAT_EQ(cmyk[1], 0.6f);
  EXPECT_EQ(cmyk[2], 0.0f);
  EXPECT_EQ(cmyk[3], 0.0f);

  auto spot = f.Space("[/DeviceN [/Cyan /Spot] /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> " +
                      attributes + "]");
  ASSERT_TRUE(spot);
  const float cs[2] = {0.7f, 0.6f};
  static_cast<ColorSpaceDeviceN*>(spot.get())->TransformToAlternate(cs, cmyk);
  EXPECT_FLOAT_EQ(cmyk[0], 1.0f);  // 0.7 + 0.6 x 0.5 = 1.0
  // The second tint belongs to Spot, whose C1 has cyan only. Copying tints by position would
  // wrongly put 0.6 here.
  EXPECT_EQ(cmyk[1], 0.0f);
  // -1 marks a colorant that is not a component of the process space.
  EXPECT_EQ(static_cast<ColorSpaceDeviceN*>(spot.get())->MapNChannelColorantIndex(1), -1);
}

}  // namespace
}  // namespace Core
