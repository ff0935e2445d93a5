/*
 * Checks QtFileFilter, which turns a filter of alternating text and pattern fields separated by
 * '|' into Qt's form. Each text is followed by its patterns in parentheses, with the semicolons
 * between patterns becoming spaces, and the pairs are joined by ";;".
 */
#include "QtPrinters.h"
#include "app/Dialogs.h"

#include <gtest/gtest.h>

namespace varnos {
namespace {

TEST(QtFileFilter, PairsOfTextAndPatternsBecomeQtFilters) {
    struct TCase {
        const char* Filter;
        const char* Expected;
    } Cases[] = {
        {"compiled programming file (*.cpf)|*.cpf|all Files (*.*)|*.*",
         "compiled programming file (*.cpf) (*.cpf);;all Files (*.*) (*.*)"},
        {"Intel HEX (*.hex, *.a90)|*.hex;*.a90|Encrypted Programming File (*.cpf)|*.cpf",
         "Intel HEX (*.hex, *.a90) (*.hex *.a90);;Encrypted Programming File (*.cpf) (*.cpf)"},
        // A text without its patterns is dropped rather than turned into a pattern.
        {"Textfiles (*.rtf)|*.rtf|dangling", "Textfiles (*.rtf) (*.rtf)"},
        {"", ""},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(QtFileFilter(QString::fromLatin1(Case.Filter)),
                  QString::fromLatin1(Case.Expected));
}

} // namespace
} // namespace varnos
