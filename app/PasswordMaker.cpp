/*
 * Makes a bootloader password and writes it into the assembler source. DrawPasswordBytes gives the
 * bytes, and PasswordText and KeyLine format them as hexadecimal. ReplaceKeyLine splits the source
 * with SplitLines, finds the last line that IsKeyLine accepts, and joins the lines again with CR
 * LF. ReadAsmFile and WriteAsmFile move the whole source as bytes between file and memory and
 * raise std::runtime_error on failure.
 */
#include "app/PasswordMaker.h"

#include "app/WholeFile.h"
#include "fileio/RegularFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/random.h>

namespace varnos {

namespace {

const char* const kHexDigits = "0123456789ABCDEF";

char UpperAscii(char C) {
    // Only ASCII letters are raised; every other byte, those of any 8-bit encoding included, stays
    // as it is.
    return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C;
}

std::runtime_error FileError(const char* What, const QString& FileName, const QString& Reason) {
    return std::runtime_error(
        QStringLiteral("%1 \"%2\": %3").arg(QLatin1String(What), FileName, Reason).toStdString());
}

} // namespace

TPasswordBytes DrawPasswordBytes() {
    TPasswordBytes Bytes{};
    std::size_t Done = 0;
    // getrandom may return fewer bytes than asked, so the loop asks again for the rest until all
    // 16 are filled.
    while (Done < Bytes.size()) {
        const ssize_t N = ::getrandom(Bytes.data() + Done, Bytes.size() - Done, 0);
        if (N < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("No random bytes: ") + std::strerror(errno));
        }
        Done += static_cast<std::size_t>(N);
    }
    return Bytes;
}

std::string PasswordText(const TPasswordBytes& Bytes) {
    std::string Text;
    Text.reserve(2 * Bytes.size());
    for (const uint8_t B : Bytes) {
        // High nibble first: the byte 0x3C gives "3C".
        Text += kHexDigits[B >> 4];
        Text += kHexDigits[B & 0x0F];
    }
    return Text;
}

QByteArray KeyLine(const TPasswordBytes& Bytes) {
    QByteArray Line("BootKey:\t.db\t\t");
    // Each byte adds "$XX" with a comma before all but the first: the bytes 0x01 and 0x02 give
    // "$01,$02" after the prefix.
    for (std::size_t I = 0; I < Bytes.size(); ++I) {
        if (I > 0)
            Line += ',';
        Line += '$';
        Line += kHexDigits[Bytes[I] >> 4];
        Line += kHexDigits[Bytes[I] & 0x0F];
    }
    return Line;
}

bool IsKeyLine(const QByteArray& Line) {
    static const char Word[] = "BOOTKEY:";
    constexpr qsizetype Length = sizeof Word - 1;
    // A shorter line cannot hold the whole word, and this check keeps Line[I] within bounds.
    if (Line.size() < Length)
        return false;
    for (qsizetype I = 0; I < Length; ++I)
        if (UpperAscii(Line[I]) != Word[I])
            return false;
    return true;
}

std::vector<QByteArray> SplitLines(const QByteArray& Text) {
    std::vector<QByteArray> Lines;
    qsizetype Start = 0;
    qsizetype I = 0;
    while (I < Text.size()) {
        const char C = Text[I];
        if (C != '\r' && C != '\n') {
            ++I;
            continue;
        }
        // The line end is left out of the line: "a\r\nb\n" gives "a" and "b", and "a\n\nb" gives
        // "a", "" and "b".
        Lines.push_back(Text.mid(Start, I - Start));
        ++I;
        // CR followed by LF counts as one end, so a CR LF file gives no empty lines between its
        // lines.
        if (C == '\r' && I < Text.size() && Text[I] == '\n')
            ++I;
        Start = I;
    }
    // Text that ends with its line end adds no empty last line.
    if (Start < Text.size())
        Lines.push_back(Text.mid(Start));
    return Lines;
}

std::optional<QByteArray> ReplaceKeyLine(const QByteArray& Source, const QByteArray& NewKeyLine) {
    std::vector<QByteArray> Lines = SplitLines(Source);
    auto Last = Lines.rbegin();
    // Searching from the back makes the last key line the one replaced when there are several.
    while (Last != Lines.rend() && !IsKeyLine(*Last))
        ++Last;
    if (Last == Lines.rend())
        return std::nullopt;
    *Last = NewKeyLine;
    QByteArray Out;
    Out.reserve(Source.size() + NewKeyLine.size() + 2 * static_cast<qsizetype>(Lines.size()));
    for (const QByteArray& Line : Lines) {
        Out += Line;
        // Every line, the last included, ends with CR LF, whatever ends the source used.
        Out += "\r\n";
    }
    return Out;
}

QByteArray ReadAsmFile(const QString& FileName) {
    // Bounded and without waiting: the name comes from a file dialog, which offers FIFOs and
    // devices as readily as sources.
    using TState = fileio::TRegularFileContent::TState;
    const fileio::TRegularFileContent File =
        fileio::ReadRegularFile(QFile::encodeName(FileName).toStdString(), MaxAsmFileSize);
    switch (File.State) {
    case TState::Read:
        break;
    case TState::Failed:
        throw FileError("Cannot open", FileName, QString::fromLocal8Bit(std::strerror(File.Error)));
    case TState::NotRegular:
        throw FileError("Cannot open", FileName, QStringLiteral("it is no regular file"));
    case TState::TooLarge:
        throw FileError("Cannot read", FileName,
                        QStringLiteral("it is larger than %1 bytes").arg(MaxAsmFileSize));
    }
    return QByteArray::fromStdString(File.Bytes);
}

void WriteAsmFile(const QString& FileName, const QByteArray& Content) {
    SaveWholeFile(FileName,
                  std::string_view(Content.constData(), static_cast<size_t>(Content.size())));
}

} // namespace varnos
