#pragma once
// XML 1.0 (editions 1 to 4, Appendix B) character classes of single UTF-16 code units.

#include <cstdint>

bool IsXmlSpace(uint16_t c);
bool IsXmlBaseChar(uint16_t c);
bool IsXmlIdeographic(uint16_t c);
bool IsXmlCombiningChar(uint16_t c);
bool IsXmlDigit(uint16_t c);
bool IsXmlExtender(uint16_t c);
bool IsXmlLetter(uint16_t c);
bool IsXmlNameStart(uint16_t c);
bool IsXmlNameChar(uint16_t c);
