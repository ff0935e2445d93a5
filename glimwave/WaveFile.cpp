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
    return ReadWaveFile([&](std::uint8_t* buffer, std::size_t size) -> std::size_t {
        const qint64 n = file.read(reinterpret_cast<char*>(buffer), static_cast<qint64>(size));
        if (n < 0)
            throw WaveFileError("Cannot read file \"" + path + "\". " +
                                file.errorString().toStdString());
        return static_cast<std::size_t>(n);
    });
}

} // namespace glimwave
