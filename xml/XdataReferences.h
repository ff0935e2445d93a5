#pragma once
// Decoding of the references in element text.

#include <string>

// Appends Text to Out with "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" and hexadecimal
// character references decoded (names in any letter case). Any other reference, and an "&"
// without a later ";", raises ExmlError "Invalid XML literal " + the lower-cased reference.
void AppendDecodedXmlText(std::string& out, const std::string& text);

// Text with "&", "<", ">", '"' and "'" written as references.
std::string EncodeXmlText(const std::string& text);
