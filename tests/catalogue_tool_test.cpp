// tools/catalogue, which compiles po/*.po into the program: what it refuses,
// and that a translation too long for its row stops the build of its output.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace tipur::test_support {
namespace {

namespace fs = std::filesystem;

// A command's exit code and what it wrote to standard output and error.
struct Ran {
    int code = -1;
    std::string output;
};

// A word for the shell, in single quotes (the paths here hold none).
std::string shell_word(const std::string& text) { return "'" + text + "'"; }

Ran run(const std::string& command) {
    Ran ran;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return ran;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) ran.output.append(buffer, n);
    const int status = ::pclose(pipe);
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

// A folder of its own for each test, removed afterwards.
class CatalogueTool : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() / ("tipur-catalogue-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Writes po/<language>.po with one entry and compiles it; gives the tool's run.
    Ran compile(const std::string& msgid, const std::string& msgstr, const std::string& language = "xx") {
        po_ = (folder_ / (language + ".po")).string();
        std::ofstream(po_) << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                           << "msgid \"" << msgid << "\"\nmsgstr \"" << msgstr << "\"\n";
        source_ = (folder_ / "catalogue_texts.cpp").string();
        return run(shell_word(TIPUR_PYTHON) + " " +
                   shell_word(std::string(TIPUR_SOURCE_DIR) + "/tools/catalogue") + " " +
                   shell_word(source_) + " " + shell_word(po_));
    }

    // Compiles the generated source as the build does (syntax only).
    Ran build() {
        return run(shell_word(TIPUR_CXX) + " -std=c++20 -fsyntax-only -I " +
                   shell_word(std::string(TIPUR_SOURCE_DIR) + "/src") + " " + shell_word(source_));
    }

    fs::path folder_;
    std::string po_;
    std::string source_;
};

TEST_F(CatalogueTool, RefusesACharacterOutsideCodePage437) {
    struct Case {
        std::string msgstr;
        std::string reason;
    };
    const Case cases[] = {
        {"K\xc5\x91"
         "D",
         "'\xc5\x91' (U+0151) is not in code page 437"},
        {"\xe2\x82\xac", "(U+20AC) is not in code page 437"},
        {"\xe2\x98\xba",
         "(U+263A) is not in code page 437"},  // a glyph of code page 437, but at a control byte
        {"a\\tb", "the control character U+0009"},
        {"a\\nb", "the control character U+000A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msgstr);
        const Ran ran = compile("KOD", c.msgstr);
        EXPECT_EQ(ran.code, 1) << ran.output;
        EXPECT_NE(ran.output.find(c.reason), std::string::npos) << ran.output;
        EXPECT_NE(ran.output.find("xx.po:5"), std::string::npos) << "names the file and line: " << ran.output;
        EXPECT_FALSE(fs::exists(source_)) << "nothing is generated";
    }
}

TEST_F(CatalogueTool, TakesCodePage437BeyondAscii) {
    const Ran ran = compile("KOD",
                            "K\xc3\xb3"
                            "d");  // ó is 162 in code page 437
    ASSERT_EQ(ran.code, 0) << ran.output;
    const std::string generated = run("cat " + shell_word(source_)).output;
    EXPECT_NE(generated.find("{\"KOD\", \"K\\242d\"}"), std::string::npos) << generated;
    const Ran built = build();
    EXPECT_EQ(built.code, 0) << built.output;
}

TEST_F(CatalogueTool, ATranslationTooLongForItsRowFailsTheBuild) {
    // The options table's first column ends at column 28: 26 characters from column 3.
    ASSERT_EQ(compile("MENO FUNKCIE", std::string(26, 'x')).code, 0);
    EXPECT_EQ(build().code, 0) << "26 characters fit";
    ASSERT_EQ(compile("MENO FUNKCIE", std::string(27, 'x')).code, 0);
    const Ran built = build();
    EXPECT_NE(built.code, 0);
    EXPECT_NE(built.output.find("xx.po:5: the translation of \\\"MENO FUNKCIE\\\" does not fit its row"),
              std::string::npos)
        << built.output;
}

TEST_F(CatalogueTool, AMsgidThatIsNoTextOfTheGameFailsTheBuild) {
    ASSERT_EQ(compile("Cakajte.", "Wait.").code, 0);
    const Ran built = build();
    EXPECT_NE(built.code, 0);
    EXPECT_NE(built.output.find("the msgid \\\"Cakajte.\\\" is no text of the game"), std::string::npos)
        << built.output;
}

TEST_F(CatalogueTool, RefusesAFileItCannotRead) {
    struct Case {
        std::string msgid;
        std::string reason;
    };
    const Case cases[] = {{"KOD\" x", "a quoted string was expected"}, {"K\\qD", "unknown escape \\q"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msgid);
        const Ran ran = compile(c.msgid, "CODE");
        EXPECT_EQ(ran.code, 1);
        EXPECT_NE(ran.output.find(c.reason), std::string::npos) << ran.output;
    }
}

}  // namespace
}  // namespace tipur::test_support
