// The application object, single-instance locks and the text conversions.
#include <gtest/gtest.h>

#include "platform/ui/app.h"
#include "testing/temp_root.h"

namespace hv::ui {
namespace {

// InitInstance counts its calls and sets the exit code to the argument count plus 10. Run's return
// value therefore shows both that the arguments were recorded and that the exit code reached
// ExitInstance.
class ArgsApp : public App {
  public:
    bool InitInstance() override {
        ++starts;
        SetExitCode(static_cast<int>(arguments().size()) + 10);
        return false;
    }
    int starts = 0;
};

TEST(App, RunRecordsModulePathAndArgumentsAndEndsWithTheExitCode) {
    ArgsApp app;
    EXPECT_EQ(App::Current(), &app);
    char prog[] = "prog";
    char a1[] = "-DEMO";
    char a2[] = "/tmp/\xC3\xA9.znx9";
    char* argv[] = {prog, a1, a2, nullptr};
    // Two arguments follow the program name, so the expected exit code is 2 + 10 = 12.
    EXPECT_EQ(app.Run(3, argv), 12);
    EXPECT_EQ(app.starts, 1);
    EXPECT_EQ(app.arguments(), (std::vector<std::u16string>{u"-DEMO", u"/tmp/\u00E9.znx9"}));
    EXPECT_EQ(app.commandLine(), u"-DEMO /tmp/\u00E9.znx9");
    EXPECT_TRUE(app.modulePath().is_absolute());
    EXPECT_EQ(app.language(), 1033);
}

TEST(SingleInstance, SecondHolderSeesTheFirstUntilItEnds) {
    hvtest::TempRoot root;
    auto first = std::make_unique<SingleInstance>(SingleInstance::Acquire("HVQ9MAINTENANCE"));
    EXPECT_EQ(first->state(), SingleInstance::State::Acquired);
    EXPECT_EQ(SingleInstance::Acquire("HVQ9MAINTENANCE").state(),
              SingleInstance::State::AlreadyRunning);
    EXPECT_EQ(SingleInstance::Acquire("OTHER").state(), SingleInstance::State::Acquired);
    // Destroying the first holder releases its lock, so the same name can be acquired again.
    first.reset();
    EXPECT_EQ(SingleInstance::Acquire("HVQ9MAINTENANCE").state(), SingleInstance::State::Acquired);
    // Each of these names fails the name check, which is empty, dot-dot, slash or space, before
    // any lock file is touched.
    for (const char* bad : {"", "..", "a/b", "../escape", "sp ace"}) {
        EXPECT_EQ(SingleInstance::Acquire(bad).state(), SingleInstance::State::Failed) << bad;
    }
}

TEST(Text, ConversionsRoundTripAndReplaceMalformedInput) {
    const std::u16string wide = u"A\u00E9\u4E2D\U0001F600";
    EXPECT_EQ(FromUtf8(ToUtf8(wide)), wide);
    // The high surrogate has no low surrogate after it, so it becomes U+FFFD (EF BF BD). The
    // following 'x' is kept.
    EXPECT_EQ(ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
    // The literal is split because a hex escape would otherwise swallow the 'b'. The stray 0xFF
    // and the truncated lead byte at the end each become one U+FFFD.
    EXPECT_EQ(FromUtf8("a\xFF"
                       "b\xC3"),
              u"a\uFFFDb\uFFFD");
}

}  // namespace
}  // namespace hv::ui
