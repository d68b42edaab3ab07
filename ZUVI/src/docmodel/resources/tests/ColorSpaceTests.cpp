// Colour spaces: dispatch by family, packing, initial colours, save forms,
// the ICC path and its failures, Indexed and Pattern, and damaged input.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "file/SaveContext.h"
#include "icc-shaper/IccMatrixShaper.h"
#include "resources/tests/ResourceTestSupport.h"

namespace Core {
namespace {

using testing::ResourceFile;



// Writes a colour as eight upper-case hex digits with leading zeros, alpha first, so that a failed
// comparison prints something readable: opaque red, 0xFFFF0000, becomes "FFFF0000". The buffer
// needs nine bytes, terminator included.
std::string Rgb(uint32_t v) {
  char text[16];
  snprintf(text, sizeof text, "%08X", v);
  return text;
}

// Reduces a saved object to a short string, so one string comparison covers both its kind and its
// content. A null pointer gives "(none)", so callers may pass a result they have not checked. The
// reference test comes before the type tests, so a reference is told by its number and not by what
// it points to. An array tells only its length.
std::string Text(const PDFObject* o) {
  if (!o) return "(none)";
  if (ReferenceOf(o)) return "ref " + std::to_string(ReferenceOf(o)->GetNumber());
  if (o->GetType() == PDF_Obj_Name) return "/" + static_cast<const PDFObjectName*>(o)->GetName();
  if (o->GetType() == PDF_Obj_Array) return "array of " + std::to_string(static_cast<const PDFObjectArray*>(o)->Count());
  return "other";
}

TEST(ColorSpaceRepository, DispatchesOnTheFamily) {
  ResourceFile f;
  // One row of the dispatch table: the object as PDF text, the family expected from it, and the
  // shared space it must resolve to, if any.
  struct Case {
    const char* object;
    int family;  // -1: no space
    // Points at the repository's own pointer instead of copying it. Null means the row expects a
    // space of its own, which has to be loaded.
    const std::shared_ptr<ColorSpace>* shared;
  } cases[] = {
      {"/DeviceRGB", 1, &ColorSpaceRepository::defaultRgb},
      {"[/DeviceRGB]", 1, &ColorSpaceRepository::defaultRgb},
      {"/RGB", 1, &ColorSpaceRepository::defaultRgb},
      {"[/RGB]", 1, &ColorSpaceRepository::defaultRgb},
      {"/G", 0, &ColorSpaceRepository::defaultGray},
      {"[/DeviceGray]", 0, &ColorSpaceRepository::defaultGray},
      {"/CMYK", 2, &ColorSpaceRepository::defaultCmyk},
      {"/DeviceCMYK", 2, &ColorSpaceRepository::defaultCmyk},
      {"/Pattern", 8, &ColorSpaceRepository::defaultPattern},
      {"[/Pattern /DeviceRGB]", 8, nullptr},
      {"[/CalGray << /Gamma 2.2 >>]", 3, nullptr},
      {"[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]", 4, nullptr},
      {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", 5, nullptr},
      {"[/Indexed /DeviceRGB 1 <FF000000FF00>]", 7, nullptr},
      {"[/I /RGB 0 <000000>]", 7, nullptr},
      {"/Foo", -1, nullptr},
      {"/Indexed", -1, nullptr},
      {"[]", -1, nullptr},
      {"[1 2]", -1, nullptr},
      {"[/Foo]", -1, nullptr},
      {"42", -1, nullptr},
      {"<< /Type /Test >>", -1, nullptr},
      // Damaged spaces give nothing rather than an error.
      {"[/Indexed /DeviceRGB]", -1, nullptr},
      {"[/Indexed /Foo 1 <00>]", -1, nullptr},
      {"[/Indexed /DeviceRGB /x <00>]", -1, nullptr},
      {"[/Indexed [/Indexed /DeviceRGB 0 <000000>] 0 <00>]", -1, nullptr},
      {"[/ICCBased]", -1, nullptr},
      {"[/ICCBased 5]", -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    std::shared_ptr<ColorSpace> cs = f.Space(c.object);
    if (c.family < 0) {
      // Rows without a space end here, because the checks below dereference the result.
      EXPECT_FALSE(cs);
      continue;
    }
    // A null space leaves the whole test, not just this row, since the next lines would
    // dereference it.
    ASSERT_TRUE(cs);
    EXPECT_EQ(cs->GetFamily(), c.family);
    if (c.shared) {
      // Compares pointers, so an equal copy of the device space would not pass. Short names, full
      // names and one-element arrays all have to end at the same object.
      EXPECT_EQ(cs, *c.shared);
      EXPECT_FALSE(cs->IsLoaded());  // the shared spaces are never loaded
    } else {
      EXPECT_TRUE(cs->IsLoaded());
    }
  }
  auto pattern = f.Space("[/Pattern /DeviceRGB]");
  // The cast relies on the table above, which has already checked that this text gives family 8.
  // The base named inside the array resolves to the shared RGB object too.
  EXPECT_EQ(static_cast<ColorSpacePattern*>(pattern.get())->GetUnderlying(), ColorSpaceRepository::defaultRgb);
}

TEST(ColorSpaceRepository, TheImageDecodersShareTheDeviceSpaces) {
  // These are pointer comparisons: both classes must hold the very same objects, not spaces that
  // merely convert alike.
  EXPECT_EQ(DecodeColorSpaces::DefaultGray(), ColorSpaceRepository::defaultGray);
  EXPECT_EQ(DecodeColorSpaces::DefaultRgb(), ColorSpaceRepository::defaultRgb);
  EXPECT_EQ(DecodeColorSpaces::DefaultCmyk(), ColorSpaceRepository::defaultCmyk);
}

TEST(ColorSpaceRepository, IndirectSpacesAreSharedAndFailuresNotCached) {
  ResourceFile f;
  const PDFObjectReference gray = f.Add("[/CalGray << /Gamma 1.8 >>]");
  auto a = f.Space(gray);
  ASSERT_TRUE(a);
  // The second argument differs from the reference that Add returned, yet the same object comes
  // back: a loaded space is found by its object number alone.
  EXPECT_EQ(f.Space(PDFObjectReference(gray.GetNumber(), 7)), a);
  ASSERT_TRUE(a->IsIndirect());
  // The space remembers the reference it was loaded from. SaveForms below depends on this when it
  // expects an indirect space to be written as that reference.
  EXPECT_EQ(a->GetReference()->GetNumber(), gray.GetNumber());

  // A space whose base is itself: no endless recursion, no space.
  const std::string next = std::to_string(gray.GetNumber() + 1);
  // The object has to name itself before it exists, so its number is predicted as one above the
  // last object added.
  const PDFObjectReference self = f.Add("[/Indexed " + next + " 0 R 0 <00>]");
  // Checks the prediction. With any other number the array would point elsewhere and the recursion
  // would not be tested.
  ASSERT_EQ(std::to_string(self.GetNumber()), next);
  EXPECT_FALSE(f.Space(self));
  // The second load starts after a failed one and must give nothing as well, so no half-built
  // space may stay behind under that number.
  EXPECT_FALSE(f.Space(self));

  // InsertResource: later loads of the number give the inserted object.
  auto made = std::make_shared<ColorSpaceCieGray>();
  // The number 12 is used as a key only; the test adds no object of its own under it.
  EXPECT_TRUE(f.Repo().InsertResource(made, 12));
  EXPECT_EQ(f.Space(PDFObjectReference(12, 0)), made);
  // A null resource is refused and reported with false, instead of being stored under the number.
  EXPECT_FALSE(f.Repo().InsertResource(nullptr, 13));
}

TEST(ColorSpace, PackingAndInitialColours) {
  ResourceFile f;
  // One row for PackColor: each component is placed within its range, scaled to 0..255 and cut,
  // not rounded. 0.5 gives 127.5 and so 127; 0.3 gives 76.5 and so 76. In Lab, a component of 0 in
  // the default range -100..100 is halfway and gives 127, while 20 in the range -20..20 gives 255.
  // Indexed does not scale: 2.7 is cut to index 2, and -4 is raised to 0.
  struct Case {
    const char* space;
    std::vector<float> values;
    std::vector<int> packed;
  } cases[] = {
      {"/DeviceGray", {0.5f}, {127}},
      {"/DeviceGray", {1.0f}, {255}},
      {"/DeviceRGB", {1.0f, 0.5f, 0.0f}, {255, 127, 0}},
      {"/DeviceCMYK", {0.1f, 0.2f, 0.3f, 1.0f}, {25, 51, 76, 255}},
      {"[/Lab << /WhitePoint [0.95 1 1.09] >>]", {50, 0, 0}, {127, 127, 127}},
      {"[/Lab << /WhitePoint [0.95 1 1.09] /Range [10 50 -20 20] >>]", {100, 30, 20}, {255, 127, 255}},
      {"[/Indexed /DeviceRGB 3 <>]", {2.7f}, {2}},
      {"[/Indexed /DeviceRGB 3 <>]", {-4.0f}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space);
    auto cs = f.Space(c.space);
    ASSERT_TRUE(cs);
    // PackColor writes one byte per component through a bare pointer, so the buffer takes its size
    // from the input values.
    std::vector<unsigned char> packed(c.values.size());
    cs->PackColor(c.values.data(), packed.data());
    EXPECT_EQ(std::vector<int>(packed.begin(), packed.end()), c.packed);
  }
  float g;
  const unsigned char b = 127;
  ColorSpaceRepository::defaultGray->UnpackColor(&b, &g);
  // Unpacking divides by 255, so a 0.5 that was packed to 127 comes back as about 0.498. The
  // fraction cut while packing is lost.
  EXPECT_FLOAT_EQ(g, 127.0f / 255.0f);

  // One row for the initial colour. It is zero in each component, moved to the nearest end of the
  // range when zero lies outside: the range 10..50 starts at 10, -50..-10 starts at -10, and
  // -5..20 keeps 0. DeviceCMYK starts at black through its fourth component, and a pattern space
  // has no components at all.
  struct Initial {
    const char* space;
    std::vector<float> initial;
  } initials[] = {
      {"/DeviceGray", {0}},
      {"/DeviceRGB", {0, 0, 0}},
      {"/DeviceCMYK", {0, 0, 0, 1}},
      {"[/CalRGB << /WhitePoint [0.95 1 1.09] >>]", {0, 0, 0}},
      {"[/Lab << /WhitePoint [0.95 1 1.09] /Range [10 50 -5 20] >>]", {0, 10, 0}},
      {"[/Lab << /WhitePoint [0.95 1 1.09] /Range [-50 -10 -5 20] >>]", {0, -10, 0}},
      {"[/Indexed /DeviceRGB 3 <>]", {0}},
      {"/Pattern", {}},
  };
  for (const Initial& c : initials) {
    SCOPED_TRACE(c.space);
    auto cs = f.Space(c.space);
    ASSERT_TRUE(cs);
    EXPECT_EQ(cs->GetInitialColor(), c.initial);
  }
}

TEST(ColorSpace, SaveForms) {
  ResourceFile f;
  for (auto& [space, name] : std::vector<std::pair<std::string, std::string>>{
           {"/DeviceGray", "/DeviceGray"}, {"/RGB", "/DeviceRGB"}, {"/CMYK", "/DeviceCMYK"}, {"/Pattern", "/Pattern"}}) {
    // The caller owns what Save returns, hence the unique_ptr. Short names such as /RGB are
    // written back in their full form.
    std::unique_ptr<PDFObject> saved(f.Space(space)->Save(f.Repo(), nullptr));
    EXPECT_EQ(Text(saved.get()), name);
  }

  // A CalGray from a direct array becomes a new object with every entry.
  auto gray = f.Space("[/CalGray << /WhitePoint [0.95 1 1.09] >>]");
  std::unique_ptr<PDFObject> saved(gray->Save(f.Repo(), nullptr));
  ASSERT_TRUE(saved && ReferenceOf(saved.get()));
  // Save returned only a reference, so the array itself is fetched from the file through it.
  const auto* written = f.File().GetObjByRef(*ReferenceOf(saved.get()))->GetDirect<PDFObjectArray>(f.File());
  ASSERT_TRUE(written && written->Count() == 2);
  const auto* dict = written->Get(1)->GetDirect<PDFObjectDict>(f.File());
  ASSERT_TRUE(dict);
  // The source array gives only WhitePoint. Gamma and BlackPoint must appear all the same, so the
  // writer puts out the values in use and not just the entries that were read.
  EXPECT_TRUE(dict->Find("Gamma") && dict->Find("WhitePoint") && dict->Find("BlackPoint"));
  // Saved again: the same reference, nothing new written.
  std::unique_ptr<PDFObject> again(gray->Save(f.Repo(), nullptr));
  EXPECT_EQ(Text(again.get()), Text(saved.get()));

  // An indirect one is written as the reference it came from.
  const PDFObjectReference ref = f.Add("[/CalGray << /WhitePoint [0.95 1 1.09] >>]");
  // Here the source is an object of the file, so its own number is expected, unlike the direct
  // array above, which got a new object.
  std::unique_ptr<PDFObject> asRef(f.Space(ref)->Save(f.Repo(), nullptr));
  EXPECT_EQ(Text(asRef.get()), "ref " + std::to_string(ref.GetNumber()));

  // Lab writes Range and BlackPoint only when they differ from the defaults.
  struct LabCase {
    const char* space;
    // Whether each entry is expected in the written dictionary. The first row spells out the
    // default values and still expects neither, so the values decide and not their presence in the
    // source.
    bool range, black;
  } labs[] = {
      {"[/Lab << /WhitePoint [0.95 1 1.09] /Range [-100 100 -100 100] /BlackPoint [0 0 0] >>]", false, false},
      {"[/Lab << /WhitePoint [0.95 1 1.09] /BlackPoint [0 0.5 0] >>]", false, true},
      {"[/Lab << /WhitePoint [0.95 1 1.09] /Range [0 100 0 100] >>]", true, false},
  };
  for (const LabCase& c : labs) {
    SCOPED_TRACE(c.space);
    std::unique_ptr<PDFObject> s(f.Space(c.space)->Save(f.Repo(), nullptr));
    ASSERT_TRUE(s && ReferenceOf(s.get()));
    const auto* a = f.File().GetObjByRef(*ReferenceOf(s.get()))->GetDirect<PDFObjectArray>(f.File());
    const auto* d = a->Get(1)->GetDirect<PDFObjectDict>(f.File());
    EXPECT_EQ(d->Find("Range") != nullptr, c.range);
    EXPECT_EQ(d->Find("BlackPoint") != nullptr, c.black);
    EXPECT_TRUE(d->Find("WhitePoint"));
  }

  // Indexed without a reference: a new object [/Indexed base hival <table>].
  auto indexed = f.Space("[/Indexed /DeviceRGB 1 <FF000000FF00>]");
  std::unique_ptr<PDFObject> is(indexed->Save(f.Repo(), nullptr));
  ASSERT_TRUE(is && ReferenceOf(is.get()));
  const auto* ia = f.File().GetObjByRef(*ReferenceOf(is.get()))->GetDirect<PDFObjectArray>(f.File());
  ASSERT_EQ(ia->Count(), 4u);
  // The base is written as a plain name, not as a reference to another object.
  EXPECT_EQ(Text(ia->Get(1)), "/DeviceRGB");
  EXPECT_EQ(ia->Get(3)->GetType(), PDF_Obj_HexString);
  // Two entries (hival 1) of three RGB bytes each make six bytes.
  EXPECT_EQ(static_cast<const PDFObjectString*>(ia->Get(3))->GetValue().size(), 6u);

  // A pattern space with an underlying space is written as the array it came from.
  std::unique_ptr<PDFObject> ps(f.Space("[/Pattern /DeviceRGB]")->Save(f.Repo(), nullptr));
  // The result is the array itself. A reference would have read "ref" and a number here, because
  // Text tests for references first.
  EXPECT_EQ(Text(ps.get()), "array of 2");
}

// A valid ICC profile in memory: Little CMS's own sRGB.
ByteString SrgbBytes() {
  cmsHPROFILE p = cmsCreate_sRGBProfile();
  cmsUInt32Number size = 0;
  // With a null buffer Little CMS only reports the size needed. The second call then fills a
  // buffer of exactly that size.
  cmsSaveProfileToMem(p, nullptr, &size);
  ByteString bytes(size, '\0');
  cmsSaveProfileToMem(p, bytes.data(), &size);
  cmsCloseProfile(p);
  return bytes;
}

TEST(ColorSpaceIccBased, EntriesAndPacking) {
  ResourceFile f;
  // The stream is added first, because the array text has to contain its object number.
  auto n3 = f.Space("[/ICCBased " + std::to_string(f.AddStream("<< /N 3 >>", SrgbBytes()).GetNumber()) + " 0 R]");
  ASSERT_TRUE(n3);
  EXPECT_EQ(n3->GetComponentsCount(), 3);
  // The dictionary has no Alternate entry, so the space of three components, the shared DeviceRGB,
  // is chosen from N.
  EXPECT_EQ(static_cast<ColorSpaceIccBased*>(n3.get())->GetAlternate(), ColorSpaceRepository::defaultRgb);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(n3->GetComponentMax(i), 1.0f);

  // Bytes that are no profile do not prevent the space from being made. No device space has two
  // components, so there is no alternate to choose.
  auto n2 = f.Space("[/ICCBased " + std::to_string(f.AddStream("<< /N 2 >>", "junk").GetNumber()) + " 0 R]");
  ASSERT_TRUE(n2);
  EXPECT_FALSE(static_cast<ColorSpaceIccBased*>(n2.get())->GetAlternate());
  auto n0 = f.Space("[/ICCBased " + std::to_string(f.AddStream("<< >>", "junk").GetNumber()) + " 0 R]");
  ASSERT_TRUE(n0);
  // A missing N counts as zero components, and the space still exists.
  EXPECT_EQ(n0->GetComponentsCount(), 0);

  // With the range -1..1 a value packs as (v + 1) / 2 * 255: 0 gives 127.5, cut to 127. Values
  // outside are held to the ends, so -2 gives 0 and 2 gives 255, and NaN gives 0.
  auto ranged = f.Space("[/ICCBased " + std::to_string(f.AddStream("<< /N 1 /Range [-1 1] >>", "x").GetNumber()) +
                        " 0 R]");
  ASSERT_TRUE(ranged);
  EXPECT_EQ(ranged->GetInitialColor(), std::vector<float>{0.0f});
  for (auto [v, byte] : std::vector<std::pair<float, int>>{{-2.0f, 0}, {2.0f, 255}, {0.0f, 127}, {NAN, 0}}) {
    // Starts at a value that no row expects, so a PackColor that writes nothing is noticed.
    unsigned char packed = 99;
    ranged->PackColor(&v, &packed);
    EXPECT_EQ(packed, byte) << v;
  }

  // Sizes and kinds that cannot be a space give nothing.
  for (const char* dict : {"<< /N 1000000 >>", "<< /N -3 >>"}) {
    SCOPED_TRACE(dict);
    EXPECT_FALSE(f.Space("[/ICCBased " + std::to_string(f.AddStream(dict, "x").GetNumber()) + " 0 R]"));
  }
  EXPECT_FALSE(f.Space("[/ICCBased /Foo]"));
}

TEST(ColorSpaceIccBased, ADictionaryInPlaceOfTheStreamReadsThroughTheAlternate) {
  ResourceFile f;
  // The dictionary holds no profile data, so only N and Alternate are there to build the space
  // from.
  auto cs = f.Space("[/ICCBased << /N 3 /Alternate /DeviceRGB >>]");
  ASSERT_TRUE(cs);
  EXPECT_EQ(cs->GetComponentsCount(), 3);
  const float red[3] = {1, 0, 0};
  EXPECT_EQ(Rgb(cs->TransformToRgb(red, RenderingIntent_Perceptual)), "FFFF0000");
}

TEST(ColorSpaceIccBased, ARejectedProfileConvertsThroughTheAlternate) {
  ResourceFile f;
  auto cmyk = f.Space("[/ICCBased " + std::to_string(f.AddStream("<< /N 4 >>", "not a profile").GetNumber()) +
                      " 0 R]");
  ASSERT_TRUE(cmyk);
  const float c[4] = {0.2f, 0.4f, 0.1f, 0.3f};
  // The expected colour is taken from the shared CMYK space and not written out, because it
  // depends on the default CMYK profile in force.
  EXPECT_EQ(Rgb(cmyk->TransformToRgb(c, RenderingIntent_RelativeColorimetric)),
            Rgb(ColorSpaceRepository::defaultCmyk->TransformToRgb(c, RenderingIntent_RelativeColorimetric)));

  // N unlike the profile's, and an alternate of another count: the device
  // space of N components, never white.
  auto wrong = f.Space("[/ICCBased " + std::to_string(f.AddStream("<< /N 4 /Alternate /DeviceRGB >>", SrgbBytes())
                                                          .GetNumber()) +
                       " 0 R]");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(Rgb(wrong->TransformToRgb(c, RenderingIntent_Perceptual)),
            Rgb(ColorSpaceRepository::defaultCmyk->TransformToRgb(c, RenderingIntent_Perceptual)));
  // White is what a failed transform returns. Without this check the comparison above would also
  // pass if both sides had failed.
  EXPECT_NE(Rgb(wrong->TransformToRgb(c, RenderingIntent_Perceptual)), "FFFFFFFF");
}

TEST(ColorSpace, DeviceRgbAndFailedTransforms) {
  const float v[3] = {1.0f, 0.5f, 0.0f};
  // The conversion cuts as packing does: 0.5 becomes 127, which is 7F.
  EXPECT_EQ(Rgb(ColorSpaceRepository::defaultRgb->TransformToRgb(v, RenderingIntent_Saturation)), "FFFF7F00");
  float out[3];
  // The top byte of the input, 0x12, has no effect on the result. Only FF, 80 and 00 are read,
  // giving 1, 128/255 and 0.
  ColorSpaceRepository::defaultRgb->TransformFromRgb(0x12FF8000u, RenderingIntent_Perceptual, out);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[1], 128.0f / 255.0f);
  EXPECT_EQ(out[2], 0.0f);

  // Without the default RGB profile a transform fails (white, all-255 bytes
  // from RGB); it is made again once the profile is there.
  ResourceFile f;
  auto gray = f.Space("[/CalGray << /WhitePoint [0.9505 1 1.089] >>]");
  // The default profile is static and shared with the other tests, so it is kept here and put back
  // below.
  const auto saved = ColorSpaceDeviceRgb::DefaultRgbProfile();
  ColorSpaceDeviceRgb::SetDefaultRgbProfile(nullptr);
  const float mid = 0.5f;
  EXPECT_EQ(Rgb(gray->TransformToRgb(&mid, RenderingIntent_Perceptual)), "FFFFFFFF");
  // Starts at 0 so that the 1.0 expected from the failed transform must really have been written.
  float g = 0;
  gray->TransformFromRgb(0xFF000000u, RenderingIntent_Perceptual, &g);
  EXPECT_EQ(g, 1.0f);
  ColorSpaceDeviceRgb::SetDefaultRgbProfile(saved);
  // The same space object now converts, so the earlier failure was not remembered.
  EXPECT_NE(Rgb(gray->TransformToRgb(&mid, RenderingIntent_Perceptual)), "FFFFFFFF");
}

// Channels of one gamma share its curve; each channel still takes its own
// gamma wherever it differs from the others, in any position.
TEST(ColorSpaceCieRgb, EachChannelCurveFollowsItsOwnGamma) {
  ResourceFile f;
  constexpr float kMid = 0.5f;
  // Far smaller than the gap between the curves being told apart. At 0.5, gamma 1.0 gives 0.5, 1.8
  // about 0.287, 2.2 about 0.218 and 2.6 about 0.165, so a channel that took a neighbour's curve
  // would miss by more than 0.1.
  constexpr float kTolerance = 0.002f;
  const cmsTagSignature kTags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  // All channels alike, then the odd one last, first and in the middle, and finally three
  // different gammas.
  const std::vector<std::array<float, 3>> cases = {
      {2.2f, 2.2f, 2.2f}, {2.2f, 2.2f, 1.0f}, {1.0f, 2.2f, 2.2f}, {1.8f, 1.0f, 1.8f}, {1.0f, 1.8f, 2.6f}};
  for (const auto& g : cases) {
    const std::string text = "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [" + std::to_string(g[0]) + " " +
                             std::to_string(g[1]) + " " + std::to_string(g[2]) + "] >>]";
    SCOPED_TRACE(text);
    auto cs = f.Space(text.c_str());
    ASSERT_TRUE(cs);
    ASSERT_TRUE(cs->GetProfile() && cs->GetProfile()->IsValid());
    auto* handle = static_cast<cmsHPROFILE>(cs->GetProfile()->GetHandle());
    for (int c = 0; c < 3; ++c) {
      // The curve belongs to the profile handle, so it is not freed here. It is valid only while
      // the space keeps its profile open.
      const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(handle, kTags[c]));
      ASSERT_TRUE(curve) << "channel " << c;
      EXPECT_NEAR(cmsEvalToneCurveFloat(curve, kMid), std::pow(kMid, g[c]), kTolerance) << "channel " << c;
    }
  }
}

// Into a default RGB profile that shares its reversed curves, each colour
// of the table in a CalRGB space, for every intent, is the library's
// transform of the space's profile, with black point compensation asked for
// and not.
TEST(ColorSpaceCieRgb, ColoursIntoTheSharedOutputAreTheLibrarysOwn) {
  // Kept for the end of the test, since the default profile outlives it.
  const auto saved = ColorSpaceDeviceRgb::DefaultRgbProfile();
  const std::string path = std::string(ORLO_STAGE_DIR) + "/Resources/Core/Color/sRGB Color Space Profile.icm";
  std::string bytes;
  ASSERT_TRUE(ReadColorFile(path, bytes));
  auto ours = std::make_shared<IccProfile>(bytes.data(), bytes.size(), IccProfileContext());
  ours->ShareReversedOutputCurves(bytes);
  // The same file opened a second time, without shared curves. It serves as the output profile for
  // the expected values.
  const auto library = std::make_shared<IccProfile>(path);
  ColorSpaceDeviceRgb::SetDefaultRgbProfile(ours);
  {
    // The inner block ends the life of the file and the space before the default profile is put
    // back.
    ResourceFile f;
    auto cs = f.Space(
        "[/CalRGB << /WhitePoint [0.9643 1 0.8251] /Gamma [2.2 2.2 2.2] "
        "/Matrix [0.7161 0.2582 0 0.1009 0.7249 0.0518 0.1472 0.0168 0.7734] >>]");
    ASSERT_TRUE(cs);
    // Eight colours of three bytes: black, white, the three primaries, two mixed colours, and one
    // with components just off the ends of the scale.
    const std::vector<unsigned char> colours = {0,   0,   0,  255, 255, 255, 255, 0,   0,  0,  255, 0,
                                                0,   0,   255, 128, 64, 192, 51,  230, 102, 1,  2,   254};
    const int count = int(colours.size() / 3);
    const unsigned int type = IccTransform::PixelType({3, 0, false});
    for (RenderingIntent intent : {RenderingIntent_Perceptual, RenderingIntent_RelativeColorimetric,
                                   RenderingIntent_Saturation, RenderingIntent_AbsoluteColorimetric}) {
      std::vector<unsigned char> got(colours.size());
      // Converted once per intent. The same bytes must match the library both with and without
      // compensation, so for these profiles the flag may make no difference.
      cs->TransformBufferToRgb(colours.data(), count, intent, got.data());
      for (cmsUInt32Number flags : {cmsUInt32Number(0), cmsUInt32Number(cmsFLAGS_BLACKPOINTCOMPENSATION)}) {
        // Little CMS does not apply black point compensation to the absolute colorimetric intent,
        // so the second pass would only repeat the first.
        if (intent == RenderingIntent_AbsoluteColorimetric && flags) continue;
        // The intent is passed on as a number, so the enum has to keep the numbering of Little
        // CMS. One pixel type serves for both input and output.
        cmsHTRANSFORM t = cmsCreateTransform(cs->GetProfile()->GetHandle(), type, library->GetHandle(), type,
                                             cmsUInt32Number(intent), cmsFLAGS_NOCACHE | flags);
        ASSERT_NE(t, nullptr);
        std::vector<unsigned char> expected(colours.size());
        cmsDoTransform(t, colours.data(), expected.data(), cmsUInt32Number(count));
        cmsDeleteTransform(t);
        // Exact equality, with no tolerance: sharing the curves may not move a single byte.
        EXPECT_EQ(got, expected) << "intent " << intent << ", compensation flag " << flags;
      }
    }
  }
  ColorSpaceDeviceRgb::SetDefaultRgbProfile(saved);
}

TEST(ColorSpace, CmykWithoutAProfileIsTheComplement) {
  const auto saved = ColorSpaceDeviceCmyk::DefaultCmykProfile();
  ColorSpaceDeviceCmyk::SetDefaultCmykProfile(nullptr);
  const unsigned char packed[8] = {0, 0, 0, 0, 255, 0, 100, 50};
  unsigned char rgb[6];
  ColorSpaceRepository::defaultCmyk->TransformBufferToRgb(packed, 2, RenderingIntent_Perceptual, rgb);
  // Each channel is 255 less the ink and less black, held at 0. The second pixel is 255, 0, 100,
  // 50: red would be -50 and becomes 0, green is 255 - 0 - 50 = 205, and blue is 255 - 100 - 50 =
  // 105.
  EXPECT_EQ(std::vector<int>(rgb, rgb + 6), (std::vector<int>{255, 255, 255, 0, 205, 105}));
  ColorSpaceDeviceCmyk::SetDefaultCmykProfile(saved);
  ColorSpaceRepository::defaultCmyk->TransformBufferToRgb(packed, 2, RenderingIntent_Perceptual, rgb);
  // The space is the same shared object, so it must take up the restored profile. Only a
  // difference from the plain complement is asked for, because the exact colour depends on that
  // profile.
  EXPECT_NE(std::vector<int>(rgb, rgb + 6), (std::vector<int>{255, 255, 255, 0, 205, 105}));
}

TEST(ColorSpace, GrayWithoutAProfileKeepsItsLevel) {
  // A space made now caches no transform from the profiles of start-up.
  const auto saved = ColorSpaceDeviceRgb::DefaultRgbProfile();
  ColorSpaceDeviceRgb::SetDefaultRgbProfile(nullptr);
  const ColorSpaceDeviceGray gray;
  const struct {
    float level;
    const char* rgb;
  } cases[] = {{0.0f, "FF000000"}, {11.0f / 255, "FF0B0B0B"}, {0.5f, "FF7F7F7F"}, {1.0f, "FFFFFFFF"}};
  // The level is repeated in all three channels: 0.5 is cut to 7F, and 11/255 must come back as
  // exactly 0B after its trip through a float.
  for (const auto& c : cases)
    EXPECT_EQ(Rgb(gray.TransformToRgb(&c.level, RenderingIntent_Perceptual)), c.rgb) << c.level;
  const unsigned char packed[3] = {0, 64, 255};
  unsigned char rgb[9];
  gray.TransformBufferToRgb(packed, 3, RenderingIntent_RelativeColorimetric, rgb);
  EXPECT_EQ(std::vector<int>(rgb, rgb + 9), (std::vector<int>{0, 0, 0, 64, 64, 64, 255, 255, 255}));
  // Starts at -1, which is no valid level, so an unwritten result shows.
  float back = -1;
  gray.TransformFromRgb(0xFF0000FFu, RenderingIntent_Perceptual, &back);
  EXPECT_FLOAT_EQ(back, 28.0f / 255);  // 0.11 x 255, rounded
  ColorSpaceDeviceRgb::SetDefaultRgbProfile(saved);

  // With the profiles of start-up, black stays black and white white.
  const ColorSpaceDeviceGray profiled;
  // Only the first and last rows are used, as the levels between them may be shifted by the
  // profiles.
  for (const auto& c : {cases[0], cases[3]})
    EXPECT_EQ(Rgb(profiled.TransformToRgb(&c.level, RenderingIntent_Perceptual)), c.rgb) << c.level;
}

namespace {
// Counts calls of the maker below. The maker is a plain function with no state of its own, so the
// count lives outside it, and the test resets it before use.
int g_grayProfilesMade = 0;
std::shared_ptr<IccProfile> CountedDefaultGrayProfile() {
  ++g_grayProfilesMade;
  return IccProfile::CreateDefaultGrayProfile();
}
}  // namespace

TEST(ColorSpace, DefaultGrayProfileMadeAtItsFirstUseGivesTheSameLevels) {
  constexpr int kLevels = 256;
  unsigned char levels[kLevels];
  for (int i = 0; i < kLevels; ++i) levels[i] = static_cast<unsigned char>(i);
  const auto saved = ColorSpaceDeviceGray::DefaultGrayProfile();
  ASSERT_NE(saved, nullptr);
  unsigned char before[kLevels * 3];
  // Converts through a temporary space, here and below, so each result comes from the default gray
  // profile in force at that moment and not from an older transform.
  ColorSpaceDeviceGray().TransformBufferToRgb(levels, kLevels, RenderingIntent_Perceptual, before);

  g_grayProfilesMade = 0;
  ColorSpaceDeviceGray::SetDefaultGrayProfileMaker(&CountedDefaultGrayProfile);
  // Installing the maker must not run it; the conversion below is the first use.
  EXPECT_EQ(g_grayProfilesMade, 0);
  unsigned char after[kLevels * 3];
  ColorSpaceDeviceGray().TransformBufferToRgb(levels, kLevels, RenderingIntent_Perceptual, after);
  EXPECT_EQ(g_grayProfilesMade, 1);
  // All 256 levels in three channels are compared, so a profile made late must give the same 768
  // bytes.
  EXPECT_EQ(std::vector<int>(after, after + kLevels * 3), std::vector<int>(before, before + kLevels * 3));
  // Made once: later spaces share it.
  EXPECT_EQ(ColorSpaceDeviceGray::DefaultGrayProfile(), ColorSpaceDeviceGray().GetProfile());
  EXPECT_EQ(g_grayProfilesMade, 1);
  // A profile set outright wins over a maker not yet used.
  ColorSpaceDeviceGray::SetDefaultGrayProfileMaker(&CountedDefaultGrayProfile);
  // Also returns the default to the profile found at the start, so the counting maker does not
  // stay in force for later tests.
  ColorSpaceDeviceGray::SetDefaultGrayProfile(saved);
  EXPECT_EQ(ColorSpaceDeviceGray::DefaultGrayProfile(), saved);
  // Still one, so the maker installed a moment ago was dropped without being called.
  EXPECT_EQ(g_grayProfilesMade, 1);
}

TEST(ColorSpace, DeviceGrayLevelsMatchEqualRgbComponents) {
  // A grey level draws as DeviceRGB with three equal components does, as the
  // reference renderers draw it: a gamma 2.2 grey darkens the levels near black.
  constexpr int kLevels = 256;
  // Applies only to the buffer conversions. Single colours are compared exactly below.
  constexpr int kTolerance = 1;
  const RenderingIntent intents[] = {RenderingIntent_Perceptual, RenderingIntent_RelativeColorimetric,
                                     RenderingIntent_Saturation, RenderingIntent_AbsoluteColorimetric};
  const ColorSpaceDeviceGray gray;
  unsigned char levels[kLevels];
  unsigned char equalRgb[kLevels * 3];
  for (int i = 0; i < kLevels; ++i) {
    levels[i] = static_cast<unsigned char>(i);
    // Pixel i holds level i in each of its three bytes, so both buffers describe the same grey at
    // the same position.
    equalRgb[i * 3] = equalRgb[i * 3 + 1] = equalRgb[i * 3 + 2] = static_cast<unsigned char>(i);
  }
  for (const RenderingIntent intent : intents) {
    unsigned char fromGray[kLevels * 3];
    unsigned char fromRgb[kLevels * 3];
    gray.TransformBufferToRgb(levels, kLevels, intent, fromGray);
    ColorSpaceRepository::defaultRgb->TransformBufferToRgb(equalRgb, kLevels, intent, fromRgb);
    for (int i = 0; i < kLevels; ++i) {
      const float level = float(i) / 255;
      const float components[3] = {level, level, level};
      const uint32_t one = gray.TransformToRgb(&level, intent);
      const uint32_t rgb = ColorSpaceRepository::defaultRgb->TransformToRgb(components, intent);
      EXPECT_EQ(Rgb(one), Rgb(rgb)) << "level " << i << ", intent " << intent;
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(fromGray[i * 3 + c], fromRgb[i * 3 + c], kTolerance) << "level " << i << ", intent " << intent;
      // Stops at the first level that differs; otherwise one fault could print messages for up to
      // 1024 pairs of level and intent.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(ColorSpaceIndexed, TableSizesAndLookups) {
  ResourceFile f;
  // One row per table size. The table always gets (hival + 1) entries of the base's component
  // count: hival 3 over RGB is 4 * 3 = 12 bytes, whether 9 or 20 were supplied. Hival is held to
  // -1..255, so 300 gives 256 * 3 = 768 bytes and -5 gives none. A lookup that is a number and not
  // a string still leaves a table of full size.
  struct Case {
    const char* space;
    int hival;
    size_t table;
  } cases[] = {
      {"[/Indexed /DeviceRGB 3 <FFFFFF000000FFFFFF>]", 3, 12},
      {"[/Indexed /DeviceRGB 3 <0102030405060708090A0B0C0D0E0F1011121314>]", 3, 12},
      {"[/Indexed /DeviceRGB 300 <00>]", 255, 768},
      {"[/Indexed /DeviceRGB -5 <00>]", -1, 0},
      {"[/Indexed /DeviceGray 1 5]", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space);
    auto cs = f.Space(c.space);
    ASSERT_TRUE(cs);
    auto* ix = static_cast<ColorSpaceIndexed*>(cs.get());
    EXPECT_EQ(ix->GetHighest(), c.hival);
    EXPECT_EQ(ix->GetLookup().size(), c.table);
    // The highest index doubles as the upper end of the component's range, even when it is -1.
    EXPECT_EQ(cs->GetComponentMax(0), float(c.hival));
  }
  auto cs = f.Space("[/Indexed /DeviceRGB 3 <FFFFFF000000FFFFFF>]");
  // Only nine bytes were supplied for twelve, so the last byte of the fourth entry must be filled
  // with zero.
  EXPECT_EQ(static_cast<ColorSpaceIndexed*>(cs.get())->GetLookup()[11], 0);

  auto blue = f.Space("[/Indexed /DeviceRGB 1 <FF00000000FF>]");
  const float one = 1.0f, far = 200.0f;
  EXPECT_EQ(Rgb(blue->TransformToRgb(&one, RenderingIntent_Perceptual)), "FF0000FF");
  // An index past the table reads its last entry, never past it.
  EXPECT_EQ(Rgb(blue->TransformToRgb(&far, RenderingIntent_Perceptual)), "FF0000FF");
  // Index 250 is far past the two entries and must read entry 1, blue, as the single-colour path
  // does.
  const unsigned char indices[4] = {0, 1, 1, 250};
  unsigned char rgb[12];
  blue->TransformBufferToRgb(indices, 4, RenderingIntent_Perceptual, rgb);
  EXPECT_EQ(std::vector<int>(rgb, rgb + 12), (std::vector<int>{255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255}));

  // The lookup held in a stream; a hival -1 space has no colours but converts safely.
  const PDFObjectReference table = f.AddStream("<< >>", std::string("\x10\x20\x30", 3));
  auto streamed = f.Space("[/Indexed /DeviceRGB 0 " + std::to_string(table.GetNumber()) + " 0 R]");
  ASSERT_TRUE(streamed);
  // Hival 0 leaves a single entry, so index 1 is brought back to entry 0.
  EXPECT_EQ(Rgb(streamed->TransformToRgb(&one, RenderingIntent_Perceptual)), "FF102030");
  auto empty = f.Space("[/Indexed /DeviceRGB -5 <00>]");
  // With no entry to fall back on, the result is opaque black.
  EXPECT_EQ(Rgb(empty->TransformToRgb(&one, RenderingIntent_Perceptual)), "FF000000");
  // The output is not compared; the call only has to return with an empty table.
  empty->TransformBufferToRgb(indices, 4, RenderingIntent_Perceptual, rgb);
}

TEST(ColorSpace, UnloadAndReloadKeepsTheSpace) {
  ResourceFile f;
  const PDFObjectReference ref = f.Add("[/Indexed /DeviceRGB 1 <FF00000000FF>]");
  auto cs = f.Space(ref);
  ASSERT_TRUE(cs);
  // Unloading empties the space but keeps the object, so pointers held elsewhere stay valid and
  // see the table again after Reload.
  cs->Unload();
  EXPECT_FALSE(cs->IsLoaded());
  EXPECT_TRUE(static_cast<ColorSpaceIndexed*>(cs.get())->GetLookup().empty());
  cs->Reload(f.Repo());
  EXPECT_TRUE(cs->IsLoaded());
  EXPECT_EQ(static_cast<ColorSpaceIndexed*>(cs.get())->GetLookup().size(), 6u);

  // Destroying the repository unloads what is still held elsewhere.
  f.DropRepository();
  // The pointer held here keeps the object alive after the repository is gone, so it can still be
  // asked for its state.
  EXPECT_FALSE(cs->IsLoaded());
}

}  // namespace
}  // namespace Core
