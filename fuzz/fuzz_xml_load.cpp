// Loads arbitrary bytes as an XML document (8-bit, or UTF-16LE after FF FE) and writes it back.
#include "xml/lumoxmldata.h"
#include "xml/lumoxmlparser.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<TxmlParser> parser;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        std::u16string text((size - 2) / 2, u'\0');
        for (size_t i = 0; i < text.size(); ++i) {
            text[i] = static_cast<char16_t>(data[2 + 2 * i] | data[3 + 2 * i] << 8);
        }
        parser = std::make_unique<TxmlUnicodeParser>(std::move(text));
    } else {
        parser =
            std::make_unique<TxmlParser>(std::string(reinterpret_cast<const char*>(data), size));
    }
    // Includes are looked up below a folder that does not exist, so no input reaches real files.
    parser->BasePath = "/nonexistent-fuzz-folder/";
    TxdataDocument doc;
    try {
        doc.LoadFromParser(*parser);
    } catch (const ExmlError&) {
        return 0;
    }
    const std::string xml = doc.GetXml();
    TxdataNode again;
    try {
        again.LoadFromString(xml);
    } catch (const ExmlError&) {
    }
    (void)doc.GetText();
    (void)doc.GetAsXmlText();
    return 0;
}
