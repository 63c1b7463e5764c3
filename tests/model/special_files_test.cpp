// The model's readers of outside files meet a named pipe, a device and a huge
// file where they expect a small file: each fails at once with its error.
#include "core/special_files.h"
#include "model/file_tail.h"
#include "model/login_item.h"
#include "model/private_file.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

namespace tessaline {
namespace {

using testing::promptly;
using testing::ScratchFolder;
using testing::SpecialFiles;

// config.json read before every write: never taken for {} and never waited on.
TEST(SpecialFiles, TheConfigurationFailsWithTheReason) {
    ScratchFolder folder;
    const SpecialFiles files(folder.path("config.json"), privateFileLimit + 1);
    for (const std::string& name : files.names()) {
        files.make(name);
        const std::string failure = promptly(name, [&]() -> std::string {
            try {
                readExistingFile(files.path());
                return "read";
            } catch (const std::system_error& error) {
                return error.what();
            }
        });
        EXPECT_EQ(failure, name == "oversized" ? "File too large" : "not a regular file") << name;
    }
}

// The bot's whole-file documents (state, notices, the queue) read as
// unreadable; a tail of a huge log is still its last bytes.
TEST(SpecialFiles, TheBotsDocumentsReadAsUnreadable) {
    ScratchFolder folder;
    const SpecialFiles files(folder.path("state.json"), wholeFileLimit + 1);
    for (const std::string& name : files.names()) {
        files.make(name);
        EXPECT_EQ(promptly(name, [&] { return fileText(files.path()); }), std::nullopt) << name;
        const auto tail = promptly(name, [&] { return fileTail(files.path(), 1024); });
        if (name == "oversized")
            EXPECT_EQ(tail, std::string()) << "no line feed in the last bytes";
        else
            EXPECT_EQ(tail, std::nullopt) << name;
    }
}

TEST(SpecialFiles, TheAutostartEntryReadsAsDisabled) {
    ScratchFolder folder;
    const SpecialFiles files(folder.path("tessaline.desktop"), 1ull << 32);
    for (const std::string& name : files.names()) {
        files.make(name);
        EXPECT_FALSE(promptly(name, [&] { return LoginItem::isEnabled(files.path()); })) << name;
    }
    LoginItem::enable(files.path(), "/usr/bin/tessaline");
    EXPECT_TRUE(LoginItem::isEnabled(files.path()));
}

} // namespace
} // namespace tessaline
