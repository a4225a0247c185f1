/*
 * Writes raw bytes to a config.ini, reads it with ReadConfig and checks that the read either fails
 * or gives the expected paths and port-list flag. The first line's text has no effect; the second,
 * third and fourth lines give the log, the port list and the picture. Missing lines leave their
 * paths empty, but a fifth line fails the whole read, even when it is empty. Paths are compared as
 * native bytes, so a name that is not UTF-8 has to come through unchanged.
 */
#include "config.h"
#include "nativepath.h"
#include "testfiles.h"

#include <gtest/gtest.h>

namespace {

struct ConfigCase {
    const char *name;
    QByteArray bytes;
    bool ok;
    // Expected bytes after the trip through QString, "" for an absent line; not compared when `ok`
    // is false.
    const char *logPath, *portListPath, *picturePath;
    // False when the third line starts with '#' after optional spaces. A tab before the '#' does
    // not count, and the path keeps the '#' either way.
    bool portListEnabled;
};

class ReadConfigFile : public testing::TestWithParam<ConfigCase> {};

TEST_P(ReadConfigFile, ReadsFourLinesExactly)
{
    const ConfigCase &c = GetParam();
    TestFiles files;
    const std::optional<AppConfig> config = ReadConfig(files.write(QStringLiteral("config.ini"), c.bytes));
    // A mismatch ends the test here, so the dereferences below never meet an empty optional.
    ASSERT_EQ(config.has_value(), c.ok);
    if (!c.ok)
        return;
    // The values are file names: what counts is the bytes they open.
    EXPECT_EQ(NativeFromPath(config->LogPath), QByteArray(c.logPath));
    EXPECT_EQ(NativeFromPath(config->PortListPath), QByteArray(c.portListPath));
    EXPECT_EQ(NativeFromPath(config->PicturePath), QByteArray(c.picturePath));
    EXPECT_EQ(config->PortListEnabled, c.portListEnabled);
}

// A terminator closes a line: "pic.png\r\n" still ends line four, while one more "\r\n" makes an
// empty line five.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadConfigFile,
    testing::Values(
        ConfigCase{"empty_file", "", true, "", "", "", true},
        ConfigCase{"one_line", "# a comment", true, "", "", "", true},
        ConfigCase{"two_lines_port_line_missing", "x\r\nfw.log", true, "fw.log", "", "", true},
        ConfigCase{"four_lines_crlf", "x\r\nfw.log\r\n/bin/ports\r\npic.png", true, "fw.log", "/bin/ports", "pic.png", true},
        ConfigCase{"four_lines_and_final_terminator", "x\r\nfw.log\r\n/bin/ports\r\npic.png\r\n", true, "fw.log", "/bin/ports", "pic.png", true},
        ConfigCase{"lf_line_ends", "x\nfw.log\n/bin/ports\npic.png\n", true, "fw.log", "/bin/ports", "pic.png", true},
        ConfigCase{"cr_line_ends", "x\rfw.log\r/bin/ports\rpic.png\r", true, "fw.log", "/bin/ports", "pic.png", true},
        ConfigCase{"fifth_empty_line_fails", "x\r\nfw.log\r\n/bin/ports\r\npic.png\r\n\r\n", false, "", "", "", true},
        ConfigCase{"fifth_line_fails", "x\nfw.log\n/bin/ports\npic.png\nmore", false, "", "", "", true},
        ConfigCase{"hash_after_spaces_disables_port_list", "x\r\nfw.log\r\n   #/bin/ports\r\n", true, "fw.log", "   #/bin/ports", "", false},
        ConfigCase{"hash_after_tab_keeps_port_list", "x\r\nfw.log\r\n\t#/bin/ports\r\n", true, "fw.log", "\t#/bin/ports", "", true},
        ConfigCase{"values_keep_their_spaces", "x\r\n fw.log \r\n /bin/ports \r\n pic ", true, " fw.log ", " /bin/ports ", " pic ", true},
        ConfigCase{"hash_on_first_line_has_no_effect", "#x\r\nfw.log\r\n/bin/ports", true, "fw.log", "/bin/ports", "", true},
        ConfigCase{"utf8_bom_and_non_ascii_path", "\xEF\xBB\xBFx\nj\xC3\xBCrnal.log", true, "jürnal.log", "", "", true},
        ConfigCase{"latin1_path_keeps_its_bytes", "x\nj\xFCrnal.log\n\xE9 ports\n\xFF.png", true, "j\xFCrnal.log",
                   "\xE9 ports", "\xFF.png", true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReadConfigFile, MissingFileOrDirectoryFails)
{
    TestFiles files;
    EXPECT_FALSE(ReadConfig(files.path(QStringLiteral("config.ini"))).has_value());
    EXPECT_FALSE(ReadConfig(files.path(QString())).has_value()); // the folder itself
}

} // namespace
