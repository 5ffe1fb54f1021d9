// The end of a screen capture whose picture is filled by count: the "CE" the
// instrument still sends is taken and answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LinkFixture.h"
#include "link/ScreenCapture.h"

namespace lmr::test {
namespace {

using namespace lmr::link;

class ScreenCaptureEnd : public RecordingLinkTest {
 protected:
  bool Asked() const {
    return std::any_of(bridge.writes.begin(), bridge.writes.end(),
                       [](const std::string& w) { return w.rfind("CP", 0) == 0; });
  }
  int Acks() const {
    return static_cast<int>(std::count_if(bridge.writes.begin(), bridge.writes.end(),
                                          [](const std::string& w) { return w.rfind("ACK", 0) == 0; }));
  }
};

TEST_F(ScreenCaptureEnd, APictureFilledByCountTakesTheEndLineThatFollows) {
  // 53 lines of 2464 white pixels fill the buffer's 130571 values.
  std::string white;
  for (int k = 0; k < 2464; ++k) white += "FFFF";
  std::vector<std::string> lines(53, "CP" + white + "\n");
  lines.push_back("CE\n");
  CScreenCapture screen(Link());
  // One line a step, as the ring holds fewer bytes than the whole picture.
  std::size_t next = 0;
  prompter.onPump = [&] {
    if (Asked() && next < lines.size()) Arrive(lines[next++]);
  };
  ASSERT_EQ(screen.CaptureScreen(false), CScreenCapture::Result::Complete);
  EXPECT_TRUE(screen.Picture().Complete());
  EXPECT_EQ(screen.Picture().At(0, 0), 0xFFFFFFu);
  EXPECT_EQ(Acks(), 54);  // every line and the end
  uint8_t b;
  EXPECT_FALSE(ring.Pop(b));
  EXPECT_TRUE(prompter.messages.empty());
  EXPECT_FALSE(Link().IsOpen());
}

TEST_F(ScreenCaptureEnd, APictureFilledByCountWithoutAnEndLineIsWholeAtOnce) {
  std::string white;
  for (int k = 0; k < 2464; ++k) white += "0000";
  const std::vector<std::string> lines(53, "CP" + white + "\n");
  CScreenCapture screen(Link());
  std::size_t next = 0;
  prompter.onPump = [&] {
    if (Asked() && next < lines.size()) Arrive(lines[next++]);
  };
  const uint32_t before = clock.NowMs();
  ASSERT_EQ(screen.CaptureScreen(false), CScreenCapture::Result::Complete);
  EXPECT_EQ(screen.Picture().At(479, 271), 0u);
  EXPECT_EQ(Acks(), 53);
  EXPECT_LT(clock.NowMs() - before, kScreenBudgetMs);  // no wait for the budget
  EXPECT_TRUE(prompter.messages.empty());
}

}  // namespace
}  // namespace lmr::test
