#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The real game program, started headless as a separate process.
class Program {
public:
    Program(const fs::path& executable, const std::string& soundDrivers, const fs::path& startFolder)
        : errorFile(fs::temp_directory_path() / ("velmora_stderr_" + std::to_string(getpid()) + ".txt"))
    {
        pid = fork();
        if (pid == 0) {
            const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, STDERR_FILENO);
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("ALSOFT_DRIVERS", soundDrivers.c_str(), 1);
            setenv("VELMORA_NO_MESSAGE_BOXES", "1", 1);
            if (chdir(startFolder.c_str()) != 0)
                _exit(127);
            execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Program()
    {
        if (pid > 0 && !finished)
            kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
        fs::remove(errorFile);
    }

    // Waits for the program to end by itself; false after the time limit.
    bool waitForExit(std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (waitpid(pid, &status, WNOHANG) == pid)
                return finished = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool runningAfter(std::chrono::milliseconds span)
    {
        std::this_thread::sleep_for(span);
        return waitpid(pid, &status, WNOHANG) == 0;
    }
    // Waits until the program has written the text to its error output;
    // false after the time limit.
    bool waitForError(const std::string& text, std::chrono::seconds limit) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (errors().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    void terminate() { kill(pid, SIGTERM); }
    bool exitedWith(int code) const { return finished && WIFEXITED(status) && WEXITSTATUS(status) == code; }
    std::string errors() const
    {
        std::ifstream in(errorFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    fs::path errorFile;
    pid_t pid = -1;
    int status = 0;
    bool finished = false;
};

// Only how long a broken program may hang a test: waits end as soon as what
// they wait for happens, so a loaded machine gets all the time it needs.
constexpr std::chrono::seconds kHangGuard(120);

fs::path programPath()
{
    return fs::current_path() / "Velmora";
}

TEST(Program, RunsHeadlessAndLeavesCleanlyOnTerminate)
{
    // Started from elsewhere: the program finds its data beside itself.
    Program game(programPath(), "null", fs::temp_directory_path());
    ASSERT_TRUE(game.runningAfter(std::chrono::milliseconds(1500))) << game.errors();
    game.terminate();
    ASSERT_TRUE(game.waitForExit(kHangGuard));
    EXPECT_TRUE(game.exitedWith(0));
    EXPECT_EQ(game.errors(), "") << "the shipped configuration loads without a warning";
}

TEST(Program, MissingConfigurationIsReportedAndTheGameStillRuns)
{
    const fs::path folder = fs::temp_directory_path() / ("velmora_bare_" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::copy_file(programPath(), folder / "Velmora", fs::copy_options::overwrite_existing);
    {
        Program game(folder / "Velmora", "null", folder);
        ASSERT_TRUE(game.runningAfter(std::chrono::milliseconds(1500))) << game.errors();
        // The frames run once the boot state reports the fonts file; many
        // more run before the end.
        ASSERT_TRUE(game.waitForError("fonts.xml not found", kHangGuard)) << game.errors();
        ASSERT_TRUE(game.runningAfter(std::chrono::milliseconds(500))) << game.errors();
        game.terminate();
        ASSERT_TRUE(game.waitForExit(kHangGuard));
        EXPECT_TRUE(game.exitedWith(0));
        EXPECT_NE(game.errors().find("[Warning] XML File data/config.xml not found"), std::string::npos) << game.errors();
    }
    std::ifstream log(folder / "velmora.log");
    std::string firstLine;
    std::getline(log, firstLine);
    EXPECT_EQ(firstLine, "[Warning] XML File data/config.xml not found");
    // The boot state retries the fonts file every frame but says once that it is missing.
    int fontWarnings = 0;
    for (std::string line; std::getline(log, line);)
        fontWarnings += line == "[Warning] XML File data/ui/fonts/fonts.xml not found";
    EXPECT_EQ(fontWarnings, 1);
    fs::remove_all(folder);
}

// A configuration that is a pipe is never opened: start-up does not wait for
// a writer and goes on as without the file.
TEST(Program, AConfigurationThatIsNotARegularFileIsTakenAsMissing)
{
    const fs::path folder = fs::temp_directory_path() / ("velmora_pipe_" + std::to_string(getpid()));
    fs::create_directories(folder / "data");
    fs::copy_file(programPath(), folder / "Velmora", fs::copy_options::overwrite_existing);
    ASSERT_EQ(mkfifo((folder / "data/config.xml").c_str(), 0600), 0);
    {
        Program game(folder / "Velmora", "null", folder);
        ASSERT_TRUE(game.waitForError("fonts.xml not found", kHangGuard)) << game.errors();
        game.terminate();
        ASSERT_TRUE(game.waitForExit(kHangGuard));
        EXPECT_TRUE(game.exitedWith(0));
        EXPECT_NE(game.errors().find("[Warning] XML File data/config.xml not found"), std::string::npos) << game.errors();
    }
    fs::remove_all(folder);
}

// The configuration's two file names may only name files inside the game
// folder; others are refused with a warning and never read.
TEST(Program, ConfiguredFilesOutsideTheGameFolderAreRefused)
{
    const fs::path folder = fs::temp_directory_path() / ("velmora_config_" + std::to_string(getpid()));
    const fs::path outside = fs::temp_directory_path() / ("velmora_outside_" + std::to_string(getpid()) + ".xml");
    fs::create_directories(folder / "data");
    fs::copy_file(programPath(), folder / "Velmora", fs::copy_options::overwrite_existing);
    std::ofstream(outside) << "<quality_levels/>";
    const std::string climbing = "../" + outside.filename().string();
    std::ofstream(folder / "data/config.xml") << "<config input_file=\"" << climbing << "\" quality_level_filename=\""
                                              << outside.string() << "\"/>";
    {
        Program game(folder / "Velmora", "null", folder);
        // Both files are read during device initialisation, before the first frame.
        ASSERT_TRUE(game.waitForError("fonts.xml not found", kHangGuard)) << game.errors();
        game.terminate();
        ASSERT_TRUE(game.waitForExit(kHangGuard));
        EXPECT_TRUE(game.exitedWith(0));
        const std::string errors = game.errors();
        EXPECT_NE(errors.find("CEngine: config.xml input_file: refusing '" + climbing + "': outside the game folder"),
                  std::string::npos)
            << errors;
        EXPECT_NE(errors.find("CEngine: config.xml quality_level_filename: refusing '" + outside.string() +
                              "': outside the game folder"),
                  std::string::npos)
            << errors;
        EXPECT_EQ(errors.find("The input file"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("The quality_levels file"), std::string::npos) << errors;
    }
    fs::remove_all(folder);
    fs::remove(outside);
}

TEST(Program, WithoutASoundDeviceItSaysSoAndEnds)
{
    Program game(programPath(), "no-such-driver", fs::temp_directory_path());
    ASSERT_TRUE(game.waitForExit(kHangGuard));
    EXPECT_TRUE(game.exitedWith(0));
    EXPECT_EQ(game.errors(), "[Velmora Kessendor] Error initializing DirectSound.\n");
}

} // namespace
