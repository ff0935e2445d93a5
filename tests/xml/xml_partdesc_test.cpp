// The real part description files: every one loads, and the values the program reads are there.
#include "xml/lumoxmldata.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Skips the test when the folder is absent. Otherwise every .xml file is loaded, and a failure is
// reported with its message (parser errors also with line:column) before the loop moves on. Apart
// from interruptvectors.xml, each root must have the expected name, and ADMIN/PART_NAME plus
// ".xml" must equal the file name. At least one file's GetXml must contain the decoded character,
// so references are written out decoded.
TEST(PartDescriptionFiles, EveryFileLoads) {
    const fs::path folder = VARNOS_PARTDESC_DIR;
    if (!fs::is_directory(folder)) {
        GTEST_SKIP() << "no part description files";
    }
    int files = 0;
    int withRightQuote = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".xml") {
            continue;
        }
        ++files;
        std::unique_ptr<TxdataDocument> doc;
        try {
            doc = LoadXdataDocument(entry.path().string());
        } catch (const TxmlParserException& e) {
            ADD_FAILURE() << entry.path() << ": " << e.what() << " at " << e.Line << ":"
                          << e.Column;
            continue;
        } catch (const std::exception& e) {
            ADD_FAILURE() << entry.path() << ": " << e.what();
            continue;
        }
        if (entry.path().filename() != "interruptvectors.xml") {
            EXPECT_EQ(doc->Name, "AVRPART") << entry.path();
            EXPECT_EQ(doc->GetValue("ADMIN/PART_NAME") + ".xml", entry.path().filename().string());
        }
        // "&#x2019;" is one right single quotation mark
        if (doc->GetXml().find("\xE2\x80\x99") != std::string::npos) {
            ++withRightQuote;
        }
    }
    EXPECT_GT(files, 0);
    EXPECT_GT(withRightQuote, 0);
    std::printf("%d part description files loaded\n", files);
}

// Reads values by path from one part's file. The "$" values come back as written, because GetValue
// returns text. The IO_MEMORY count includes comment and text children, as the query tests show.
TEST(PartDescriptionFiles, ValuesOfATmega8) {
    const fs::path file = fs::path(VARNOS_PARTDESC_DIR) / "ATmega8.xml";
    if (!fs::exists(file)) {
        GTEST_SKIP() << "no part description files";
    }
    auto doc = LoadXdataDocument(file.string());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ADMIN/SIGNATURE/ADDR000", "$1E"},
        {"ADMIN/SIGNATURE/ADDR001", "$93"},
        {"ADMIN/SIGNATURE/ADDR002", "$07"},
        {"MEMORY/PROG_FLASH", "8192"},
        {"MEMORY/EEPROM", "512"},
        {"MEMORY/BOOT_CONFIG/PAGESIZE", "32"},
        {"MEMORY/BOOT_CONFIG/BOOTSZMODE4/PAGES", "32"}};
    for (const auto& [path, value] : cases) {
        EXPECT_EQ(doc->GetValue(path), value) << path;
    }
    TxdataNode* io = doc->FindNode("MEMORY/IO_MEMORY");
    ASSERT_NE(io, nullptr);
    EXPECT_GT(io->GetChildCount(), 10);
}

} // namespace
