// The real ZarnUpdate program applies the sample update to a copy of the
// game's folder, and refuses the same update with one downloaded file changed.
#include <sys/wait.h>

#include "common/SourceDir.h"
#include "KeyedTexts.h"
#include "UpdaterFolder.h"

namespace fs = std::filesystem;

namespace {

class ZarnUpdateProgramTest : public UpdaterFolderTest {
protected:
    // The game's folder as the build lays it out, with the sample update
    // downloaded into "Zarn/update/" and the log folder present.
    ZarnUpdateProgramTest() : program(fs::read_symlink("/proc/self/exe").parent_path() / "ZarnUpdate")
    {
        // The shipped data, not the build's copy: tests running beside this one
        // make and remove scratch folders there.
        fs::copy(sourceDir() + "/data", "data", fs::copy_options::recursive);
        fs::copy(sourceDir() + "/tests/updater/sample/Zarn", "Zarn", fs::copy_options::recursive);
        fs::create_directories("Log");
    }

    // Runs the program in the game's folder; its exit code, or -1.
    int run(const std::vector<std::string>& arguments) const
    {
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::string sample(const std::string& name)
    {
        return read(sourceDir() + "/tests/updater/sample/Zarn/update/" + name);
    }
    static std::string currentVersion()
    {
        XmlNode root(nullptr, "root", "");
        KeyedXmlFile().Load("Zarn/config.xml", &root);
        return describe(root.GetFirstChild());
    }

    std::string program;
};

TEST_F(ZarnUpdateProgramTest, TheSampleUpdateIsApplied)
{
    const std::vector<std::vector<std::string>> commandLines = {{"Zarn/"}, {}};
    for (const auto& arguments : commandLines) {
        SCOPED_TRACE(arguments.empty() ? "without argument" : arguments[0]);
        fs::remove_all("Zarn");
        fs::copy(sourceDir() + "/tests/updater/sample/Zarn", "Zarn", fs::copy_options::recursive);
        fs::remove("data/update_notes.txt");
        fs::remove("data/ui/update_notes.txt");

        EXPECT_EQ(run(arguments), 0);
        EXPECT_EQ(read("data/update_notes.txt"), sample("data/update_notes.txt"));
        EXPECT_EQ(read("data/ui/update_notes.txt"), sample("data/ui/update_notes.txt"));
        EXPECT_EQ(currentVersion(), "config()[currentversion(1.1)]");
        EXPECT_TRUE(KeyedXmlFile().Verify("Zarn/config.xml"));
        EXPECT_FALSE(exists("Zarn/update/update.xml"));
        ASSERT_GE(logMessages().size(), 2u);
        EXPECT_EQ(logMessages()[1], arguments.empty() ? "Start with no command line" : "Start with command line");
    }
}

TEST_F(ZarnUpdateProgramTest, ATamperedDownloadIsRefused)
{
    std::string notes = read("Zarn/update/data/update_notes.txt");
    notes[0] = 'v';
    write("Zarn/update/data/update_notes.txt", notes);
    const std::string config = read("Zarn/config.xml");

    EXPECT_EQ(run({"Zarn/"}), 1);
    EXPECT_FALSE(exists("data/update_notes.txt"));
    EXPECT_FALSE(exists("data/ui/update_notes.txt"));
    EXPECT_EQ(read("Zarn/config.xml"), config);
    EXPECT_TRUE(exists("Zarn/update/update.xml"));
    EXPECT_EQ(logMessages().back(), "Download Manager : Dl of update file : Zarn/update/data/update_notes.txt wrong md5");
}

} // namespace
