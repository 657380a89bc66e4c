// The 3D sound library stand-in on the null sound device (what it asks of the device, step by
// step on the device's clock) and on the loopback device (what is heard).
#include "platform/dieselpower/DieselPower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/dsound/null/NullDevice.h"
#include "platform/dsound/openal/OpenAlDevice.h"

namespace vq::dieselpower {
namespace {

using dsound::BaseBuffer;

// Drives the sound library against a null device whose buffers and listener the tests can read
// directly, so each call is judged by what it left there. The loader makes the library, and the
// three setups run in order before a source can be made. Refused calls return null or false, and
// the reason is then read from the loader that made the library. Device time passes only when a
// test advances it. The last test does without the fixture and measures samples rendered by a
// loopback device.
class DieselPowerTest : public ::testing::Test {
 protected:
  DieselPowerTest()
      : script(std::make_shared<dsound::NullScript>()),
        device(dsound::CreateNullDevice(script)),
        loader(device) {
    device->Release();  // the loader keeps its own reference
  }
  // This body runs before the members are destroyed, so the loader is still there to take the
  // library back.
  ~DieselPowerTest() override {
    if (library) loader.Release(library);
  }

  // The main object as the back-end makes it: create, then the three setups.
  void Open() {
    library = loader.Create(1, 2, 3, 6.0f, nullptr, 1, 0, 0);
    // A failed ASSERT here leaves only Open; the failure is recorded, but the calling test carries
    // on.
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(library->SetupA(1));
    ASSERT_TRUE(library->SetupB(1));
    ASSERT_TRUE(library->SetupC());
  }
  // The list holds the sources' buffers in the order they were made. An index past its end throws,
  // which fails the test.
  BaseBuffer* Buffer(std::size_t i) { return device->buffers.at(i); }

  std::shared_ptr<dsound::NullScript> script;
  // A plain pointer: after the constructor it stays valid only through the loader's reference.
  dsound::NullDevice* device;
  Loader loader;
  // Null means there is nothing for the destructor to release, so a test that releases the library
  // itself must clear this.
  Library* library = nullptr;
};

TEST_F(DieselPowerTest, LoaderAndSetupsRefuseWhatTheyCannotServe) {
  Loader none(nullptr);
  EXPECT_EQ(none.Create(1, 2, 3, 6.0f, nullptr, 1, 0, 0), nullptr);
  EXPECT_EQ(none.LastError(), error::kNoDevice);
  // The last error belongs to one loader: the failure of `none` does not show here.
  EXPECT_EQ(loader.LastError(), error::kNone);
  EXPECT_EQ(loader.Create(2, 2, 3, 6.0f, nullptr, 1, 0, 0), nullptr);
  EXPECT_EQ(loader.LastError(), error::kVersion);

  library = loader.Create(1, 2, 3, 6.0f, nullptr, 1, 0, 0);
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->NewSource2D(64, 22050, 16, 1), nullptr);
  EXPECT_EQ(loader.LastError(), error::kNotReady) << "no source before the output is open";
  EXPECT_EQ(library->GetListener(), nullptr);
  EXPECT_FALSE(library->SetupA(6));
  EXPECT_EQ(loader.LastError(), error::kUnsupported);
  ASSERT_TRUE(library->SetupA(1));
  ASSERT_TRUE(library->SetupB(1));
  // Set between the setups, so the 1.0 read afterwards can only come from SetupC.
  device->listener.distanceFactor = 0.01f;  // as another user of the device left it
  ASSERT_TRUE(library->SetupC());
  EXPECT_EQ(device->listener.distanceFactor, 1.0f) << "the library works in metres";

  // Rows and the error each must give. 66 bytes of 16-bit stereo are 16.5 frames, hence kRange.
  // With three channels, 64 bytes are not whole six-byte frames either, so kFormat there shows
  // that the format is judged before the size.
  struct Case {
    bool threeD;
    std::uint32_t bytes, rate, bits, channels;
    std::int32_t error;
  } bad[] = {
      {true, 64, 22050, 16, 2, error::kFormat},   {false, 64, 22050, 8, 1, error::kFormat},
      {false, 64, 22050, 16, 3, error::kFormat},  {false, 0, 22050, 16, 1, error::kRange},
      {false, 66, 22050, 16, 2, error::kRange},   {false, 64, 50, 16, 1, error::kRange},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(::testing::Message() << "3D " << c.threeD << " bytes " << c.bytes << " rate "
                                      << c.rate << " bits " << c.bits << " channels "
                                      << c.channels);
    Source* s = c.threeD ? library->NewSource3D(c.bytes, c.rate, c.bits, c.channels)
                         : library->NewSource2D(c.bytes, c.rate, c.bits, c.channels);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(loader.LastError(), c.error);
  }
  // One voice in all. That the next source still gets it shows that the refused requests above
  // hold none.
  script->softwareVoices = 1;
  ASSERT_NE(library->NewSource2D(64, 22050, 16, 1), nullptr);
  EXPECT_EQ(library->NewSource2D(64, 22050, 16, 1), nullptr);
  EXPECT_EQ(loader.LastError(), error::kNoVoice);

  // Released, the main object takes its sources with it.
  loader.Release(library);
  library = nullptr;
  EXPECT_TRUE(device->buffers.empty());
}

TEST_F(DieselPowerTest, SourcePlaysItsMemoryOnTheDevicesClock) {
  Open();
  // 0.2 s of 22,050 Hz mono.
  Source* s = library->NewSource2D(8832, 22050, 16, 1);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Size(), 8832u);
  std::memset(s->Memory(), 0x5A, s->Size());
  EXPECT_EQ(Buffer(0)->Ring()[8831], 0x5A) << "the memory is the device buffer's ring";

  ASSERT_TRUE(s->Play(true));
  // The clock counts output frames, which run at twice the buffer's rate: 4,410 of them play 2,205
  // buffer frames, or 4,410 bytes of 16-bit mono.
  device->AdvanceFrames(4410);
  EXPECT_EQ(s->PlayPosition(), 4410u);
  device->AdvanceFrames(8820);  // round the ring: 2,205 + 4,410 frames of 4,416
  EXPECT_EQ(s->PlayPosition(), (2205u + 4410u - 4416u) * 2u);
  ASSERT_TRUE(s->Stop());
  // Stop keeps the cursor, so it is set back for the one-shot to cover the whole ring.
  ASSERT_TRUE(s->SetPosition(0));
  EXPECT_EQ(s->PlayPosition(), 0u);
  ASSERT_TRUE(s->Play(false));
  // 9,000 output frames are 4,500 buffer frames, 84 more than the ring holds.
  device->AdvanceFrames(9000);
  EXPECT_FALSE(Buffer(0)->playing) << "played once, it stops at the end";

  s->Destroy();
  EXPECT_TRUE(device->buffers.empty());
}

TEST_F(DieselPowerTest, ValuesReachTheDeviceInItsUnits) {
  Open();
  Source* flat = library->NewSource2D(64, 22050, 16, 2);
  Source* placed = library->NewSource3D(64, 22050, 16, 1);
  ASSERT_NE(flat, nullptr);
  ASSERT_NE(placed, nullptr);
  BaseBuffer* f = Buffer(0);
  BaseBuffer* p = Buffer(1);

  ASSERT_TRUE(flat->Volume(0.5f));
  // The device takes hundredths of a decibel: 20 * log10(0.5) is -6.02 dB, so -602.
  EXPECT_EQ(f->volume, -602);
  ASSERT_TRUE(flat->Volume(1.5f));
  EXPECT_EQ(f->volume, 0) << "a gain above 1 plays at 1";
  ASSERT_TRUE(flat->Volume(0.0f));
  // A gain of zero has no logarithm; it becomes the lowest volume, -100 dB.
  EXPECT_EQ(f->volume, -10000);
  ASSERT_TRUE(flat->Pan(0.5f));
  EXPECT_EQ(f->pan, 602) << "half right: the left channel at half gain";
  ASSERT_TRUE(flat->Pan(-1.0f));
  EXPECT_EQ(f->pan, -10000);
  ASSERT_TRUE(flat->Frequency(44100.0f));
  EXPECT_EQ(f->frequency, 44100u);

  // Placement waits for a flush, then arrives in metres.
  ASSERT_TRUE(placed->Distances(2.0f, 6000.0f, 1.0f));
  ASSERT_TRUE(placed->Position(3.0f, 0.0f, 4.0f));
  // The second vector may be all zero for a source's cone, while the listener's orientation is
  // refused without an up vector.
  ASSERT_TRUE(placed->ConeOrientation(0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f));
  ASSERT_TRUE(placed->Cone(90.0f, 180.0f, 0.25f));
  ASSERT_TRUE(library->GetListener()->Position(1.0f, 2.0f, 3.0f));
  ASSERT_TRUE(library->GetListener()->Orientation(1, 0, 0, 0, 1, 0));
  EXPECT_EQ(p->params3d.position.x, 0.0f);
  EXPECT_EQ(device->listener.position.x, 0.0f);
  // Flushing one source also delivers the listener's waiting values, as the listener checks below
  // show.
  ASSERT_TRUE(placed->Flush());
  EXPECT_EQ(p->params3d.position.z, 4.0f);
  EXPECT_EQ(p->params3d.minDistance, 2.0f);
  EXPECT_EQ(p->params3d.maxDistance, 6000.0f);
  EXPECT_EQ(p->params3d.coneOrientation.z, -1.0f);
  EXPECT_EQ(p->params3d.insideConeAngle, 90u);
  EXPECT_EQ(p->params3d.outsideConeAngle, 180u);
  // 20 * log10(0.25) is -12.04 dB.
  EXPECT_EQ(p->params3d.coneOutsideVolume, -1204);
  EXPECT_EQ(device->listener.position.y, 2.0f);
  EXPECT_EQ(device->listener.orientFront.x, 1.0f);

  // A smaller range than before: the new maximum lies below the old minimum.
  ASSERT_TRUE(placed->Distances(0.1f, 1.0f, 1.0f));
  ASSERT_TRUE(library->Flush());
  EXPECT_EQ(p->params3d.minDistance, 0.1f);
  EXPECT_EQ(p->params3d.maxDistance, 1.0f);

  Listener* listener = library->GetListener();
  // The calls are kept as lambdas so that each runs in the loop right before its error is read;
  // run while the table is built, they would leave only the last error. Position 64 is the first
  // one refused in a 64-byte source.
  struct Refused {
    const char* what;
    std::function<bool()> call;
    std::int32_t error;
  } refused[] = {
      {"pan of a 3D source", [&] { return placed->Pan(0.0f); }, error::kUnsupported},
      {"pan past the right", [&] { return flat->Pan(1.5f); }, error::kRange},
      {"position of a 2D source", [&] { return flat->Position(0, 0, 0); }, error::kUnsupported},
      {"rolloff other than 1", [&] { return placed->Distances(1, 2, 2); }, error::kUnsupported},
      {"maximum below minimum", [&] { return placed->Distances(2, 1, 1); }, error::kRange},
      {"cone inside past outside", [&] { return placed->Cone(200, 100, 0.5f); }, error::kRange},
      {"frequency too low", [&] { return flat->Frequency(99.0f); }, error::kRange},
      {"negative gain", [&] { return flat->Volume(-0.5f); }, error::kRange},
      {"position past the end", [&] { return flat->SetPosition(64); }, error::kRange},
      {"orientation with no up", [&] { return listener->Orientation(0, 0, 1, 0, 0, 0); },
       error::kRange},
  };
  for (const Refused& r : refused) {
    EXPECT_FALSE(r.call()) << r.what;
    EXPECT_EQ(loader.LastError(), r.error) << r.what;
  }
  EXPECT_EQ(f->frequency, 44100u) << "a refused value changes nothing";
}

TEST(DieselPowerLoopbackTest, MemoryWrittenIsHeardAtItsVolume) {
  std::string why;
  dsound::OpenAlDevice* device = dsound::CreateLoopbackDevice(&why);
  if (!device) GTEST_SKIP() << "no OpenAL loopback device: " << why;
  Loader loader(device);
  Library* library = loader.Create(1, 2, 3, 6.0f, nullptr, 1, 0, 0);
  ASSERT_NE(library, nullptr);
  // && keeps the setups in order and stops at the first that fails.
  ASSERT_TRUE(library->SetupA(1) && library->SetupB(1) && library->SetupC());
  // 22,050 frames hold exactly 441 periods of the sine, so the loop has no seam.
  Source* s = library->NewSource2D(44100, 22050, 16, 1);
  ASSERT_NE(s, nullptr);
  for (std::uint32_t i = 0; i < 22050; ++i) {
    const auto v = static_cast<std::int16_t>(std::lround(16000.0 * std::sin(
                                                              2.0 * 3.14159265358979 * 441.0 * i /
                                                              22050.0)));
    std::memcpy(s->Memory() + 2 * i, &v, 2);
  }
  ASSERT_TRUE(s->Volume(0.5f));
  ASSERT_TRUE(s->Play(true));
  std::vector<std::int16_t> out(2 * 22050);
  ASSERT_EQ(device->RenderFrames(22050, out.data()), dsound::kOk);
  double sum = 0.0;
  // Skips the first 4,410 frames, so the start is not measured, and sums the left channel, the
  // even samples.
  for (std::size_t i = 4410; i < 22050; ++i) sum += double(out[2 * i]) * out[2 * i];
  const double rms = std::sqrt(sum / (22050 - 4410));
  // A full sine has an RMS of 16000 / sqrt(2), about 11,314; half the gain lies 6.02 dB below it.
  EXPECT_NEAR(20.0 * std::log10(rms / (16000.0 / std::sqrt(2.0))), -6.02, 1.0);
  loader.Release(library);
  // Gives back the reference this test got from CreateLoopbackDevice; the fixture does the same in
  // its constructor.
  device->Release();
}

}  // namespace
}  // namespace vq::dieselpower
