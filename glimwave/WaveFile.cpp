#include "glimwave/WaveFile.h"

#include "glimwave/WaveCurve.h"
#include "glimwave/WholeFile.h"

#include <QFile>
#include <QString>
#include <limits>

namespace glimwave {

namespace {

constexpr std::size_t CountSize = 4;

QString FromUtf8(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

std::vector<std::uint8_t> EncodeWaveFile(const std::vector<int>& points) {
    if (points.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw WaveFileError("Too many control points for a wave file");
    const auto n = static_cast<std::uint32_t>(points.size());
    std::vector<std::uint8_t> bytes;
    bytes.reserve(CountSize + points.size());
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(n >> shift));
    for (int y : points)
        bytes.push_back(static_cast<std::uint8_t>(BrightnessOf(y)));
    return bytes;
}

std::vector<int> DecodeWaveFile(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < CountSize)
        throw WaveFileError("The wave file is damaged: it is shorter than its 4-byte count");
    std::uint32_t raw = 0;
    for (std::size_t i = 0; i < CountSize; ++i)
        raw |= std::uint32_t{bytes[i]} << (8 * i);
    const auto n = static_cast<std::int32_t>(raw);
    if (n < 0)
        throw WaveFileError("The wave file is damaged: its count of control points (" +
                            std::to_string(n) + ") is negative");
    if (n > MaxWaveFilePoints)
        throw WaveFileError("The wave file is damaged: its count of control points (" +
                            std::to_string(n) + ") is larger than " +
                            std::to_string(MaxWaveFilePoints));
    if (static_cast<std::size_t>(n) > bytes.size() - CountSize)
        throw WaveFileError("The wave file is damaged: it names " + std::to_string(n) +
                            " control points but holds only " +
                            std::to_string(bytes.size() - CountSize));
    return std::vector<int>(bytes.begin() + CountSize, bytes.begin() + CountSize + n);
}

void SaveWaveFile(const std::string& path, const std::vector<int>& points) {
    const std::vector<std::uint8_t> bytes = EncodeWaveFile(points);
    const std::string error =
        SaveWholeFile(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (!error.empty())
        throw WaveFileError(error);
}

std::vector<int> LoadWaveFile(const std::string& path) {
    QFile file(FromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        throw WaveFileError("Cannot open file \"" + path + "\". " +
                            file.errorString().toStdString());
    // No accepted count names more points than this; a larger file is not a wave file.
    if (file.size() > qint64{CountSize} + MaxWaveFilePoints)
        throw WaveFileError("The file \"" + path + "\" is too large to be a wave file");
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw WaveFileError("Cannot read file \"" + path + "\". " +
                            file.errorString().toStdString());
    return DecodeWaveFile(std::vector<std::uint8_t>(data.begin(), data.end()));
}

} // namespace glimwave
