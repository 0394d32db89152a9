// Linear values as an OpenEXR file (the ILM format of Debian's libopenexr): 32-bit float
// channels, ZIP compression, increasing rows, written whole or not at all through a stream
// onto the temporary file of core/whole_file.h.
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/whole_file.h"
#include "picture/picture.h"

namespace {

// The image's sides are OpenEXR's int coordinates.
constexpr long long largestSide = 2147483647;

// OpenEXR's output stream onto an open C file.
class FileStream : public Imf::OStream {
public:
    explicit FileStream(std::FILE* file) : Imf::OStream("exr"), file_(file) {}
    void write(const char c[], int n) override {
        if (std::fwrite(c, 1, static_cast<std::size_t>(n), file_) != static_cast<std::size_t>(n))
            throw std::runtime_error(std::strerror(errno));
    }
    uint64_t tellp() override { return static_cast<uint64_t>(std::ftell(file_)); }
    void seekp(uint64_t position) override {
        if (std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0)
            throw std::runtime_error(std::strerror(errno));
    }

private:
    std::FILE* file_;
};

}  // namespace

void Write_Exr(const std::string& path, long long rows, long long cols,
               const std::vector<ExrChannel>& channels) {
    if (rows < 1 || cols < 1 || rows > largestSide || cols > largestSide)
        throw PictureError(path + ": " + std::to_string(cols) + " x " + std::to_string(rows) +
                           " pixels: an EXR of this tool holds 1 to " +
                           std::to_string(largestSide) + " a side");
    std::string problem;
    const WriteOutcome outcome = Write_Whole_File(path, [&](std::FILE* file) {
        try {
            Imf::Header header(static_cast<int>(cols), static_cast<int>(rows));
            header.compression() = Imf::ZIP_COMPRESSION;
            Imf::FrameBuffer frame;
            for (const ExrChannel& channel : channels) {
                header.channels().insert(channel.name, Imf::Channel(Imf::FLOAT));
                frame.insert(
                    channel.name,
                    Imf::Slice(
                        Imf::FLOAT,
                        const_cast<char*>(reinterpret_cast<const char*>(channel.values.data())),
                        sizeof(float), sizeof(float) * static_cast<std::size_t>(cols)));
            }
            FileStream stream(file);
            Imf::OutputFile out(stream, header);
            out.setFrameBuffer(frame);
            out.writePixels(static_cast<int>(rows));
        } catch (const std::exception& error) {
            problem = error.what();
            return false;
        }
        return true;
    });
    if (outcome != WriteOutcome::Written)
        throw PictureError(path + ": cannot write the file (" +
                           (problem.empty() ? std::string(std::strerror(errno)) : problem) + ")");
}
