// A folder tree shaped like a user's home for timing duplicate finders: about 100,000 files,
// most of them small and a few large, about a fifth of them copies (whole folders backed up,
// single files downloaded twice), some hard links, and same-length near-copies that differ in
// one byte at the head, the middle or the end. The same seed writes the same tree.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class DuplicateCorpus {
public:
    struct Summary {
        std::size_t files = 0;
        std::size_t copies = 0;     // files whose content another file of the tree already has
        std::size_t nearCopies = 0; // same length as another file, one byte different
        std::size_t hardLinks = 0;
        std::uint64_t bytes = 0;
    };

    explicit DuplicateCorpus(std::string base, std::size_t originals = 80'000, std::uint64_t seed = 1)
        : base_(std::move(base)), originals_(originals), random_(seed) {}

    Summary write() {
        for (std::size_t i = 0; i < originals_; ++i) {
            File file;
            file.seed = random_.next();
            file.length = drawLength();
            file.name = nameFor(file.length, i);
            file.folder = folderFor(file.length);
            writeContent(file, file.folder + "/" + file.name, std::nullopt);
            files_.push_back(std::move(file));
        }
        backUpFolders(originals_ * 3 / 20);
        scatterCopies(originals_ / 10);
        nearCopies(originals_ / 100);
        hardLinks(originals_ / 250);
        return summary_;
    }

private:
    // splitmix64: fast, and good enough that no two files share content by chance.
    struct Random {
        explicit Random(std::uint64_t seed) : state(seed) {}
        std::uint64_t next() {
            std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            return z ^ (z >> 31);
        }
        double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
        std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
        std::uint64_t state;
    };

    struct File {
        std::uint64_t seed = 0;
        std::uint64_t length = 0;
        std::string folder; // relative to the base
        std::string name;
    };

    struct Folder {
        std::string path;
        std::size_t files = 0;
        std::size_t capacity = 0;
    };

    static std::string joined(std::initializer_list<std::string_view> parts) {
        std::string text;
        for (const auto part : parts) text += part;
        return text;
    }

    // Each folder holds at most this many files, so a scan keeps every one of them as a node
    // of its own rather than folding the smaller ones together.
    static constexpr std::size_t folderLimit = 90;

    // Log-uniform within each class: 77 % from 100 bytes to 16 KiB, 21 % up to 128 KiB, 1.84 % up to 1 MiB,
    // 0.15 % up to 12 MiB and one file in 10,000 up to 96 MiB.
    std::uint64_t drawLength() {
        struct Band {
            double share;
            double low, high;
        };
        static constexpr Band bands[] = {{0.77, 100, 16384},
                                         {0.21, 16384, 131072},
                                         {0.0184, 131072, 1048576},
                                         {0.0015, 1048576, 12582912},
                                         {0.0001, 16777216, 100663296}};
        double pick = random_.unit();
        const Band* band = &bands[std::size(bands) - 1];
        for (const auto& b : bands) {
            if (pick < b.share) {
                band = &b;
                break;
            }
            pick -= b.share;
        }
        auto length = static_cast<std::uint64_t>(std::exp(std::log(band->low) + random_.unit() * std::log(band->high / band->low)));
        // A file a little under 1,000,000 bytes still takes up 1,003,520 bytes on the disk, which
        // a finder that counts allocated bytes lets in and one that counts the length does not.
        if (length > 995'328 && length < 1'000'000) length = 1'000'000;
        return std::max<std::uint64_t>(length, 1);
    }

    static const char* extensionFor(std::uint64_t length, std::uint64_t pick) {
        static const char* small[] = {"txt", "c", "h", "py", "json", "md", "js", "csv", "html", "swift"};
        static const char* medium[] = {"jpg", "png", "pdf", "docx", "js", "svg", "xlsx"};
        static const char* large[] = {"jpg", "pdf", "mp3", "zip", "heic", "m4a"};
        static const char* huge[] = {"mp4", "mov", "zip", "iso", "mkv"};
        if (length <= 16384) return small[pick % std::size(small)];
        if (length <= 131072) return medium[pick % std::size(medium)];
        if (length <= 1048576) return large[pick % std::size(large)];
        return huge[pick % std::size(huge)];
    }

    std::string nameFor(std::uint64_t length, std::size_t index) {
        static const char* stems[] = {"notes", "IMG_", "report ", "main", "Scan ", "track-", "data_", "index", "Photo ", "draft"};
        const std::uint64_t pick = random_.next();
        return joined({stems[pick % std::size(stems)], std::to_string(index), ".", extensionFor(length, pick >> 8)});
    }

    // Source trees hold the small files, documents and pictures the middle, music and movies
    // the large ones; each top folder fills one subfolder after another.
    std::string folderFor(std::uint64_t length) {
        static const char* smallTops[] = {"Code", "Documents", "Projects"};
        static const char* mediumTops[] = {"Documents", "Pictures", "Projects"};
        static const char* largeTops[] = {"Pictures", "Music", "Archive"};
        static const char* hugeTops[] = {"Movies", "Archive"};
        const std::uint64_t pick = random_.next();
        const char* top = length <= 16384   ? smallTops[pick % 3]
                          : length <= 131072 ? mediumTops[pick % 3]
                          : length <= 1048576 ? largeTops[pick % 3]
                                              : hugeTops[pick % 2];
        Folder& current = openFolders_[top];
        if (current.path.empty() || current.files >= current.capacity) current = newFolder(top);
        ++current.files;
        ++folderFiles_[current.path];
        return current.path;
    }

    Folder newFolder(const std::string& top) {
        static const char* parts[] = {"src", "2019", "2021", "2023", "lib", "assets", "old", "drafts", "shared", "Work"};
        std::string path = top;
        const std::size_t depth = 1 + random_.below(4);
        for (std::size_t level = 0; level < depth; ++level)
            path += joined({"/", parts[random_.below(std::size(parts))], "-", std::to_string(random_.below(40))});
        path += joined({"/set ", std::to_string(++folderCount_)});
        return Folder{path, 0, 20 + random_.below(folderLimit - 30)};
    }

    // Whole folders copied into Backup, as a user backs up a project before changing it.
    void backUpFolders(std::size_t wanted) {
        std::map<std::string, std::vector<std::size_t>> byFolder;
        for (std::size_t i = 0; i < files_.size(); ++i) byFolder[files_[i].folder].push_back(i);
        std::vector<std::string> folders;
        for (const auto& [path, members] : byFolder) folders.push_back(path);
        std::size_t copied = 0;
        while (copied < wanted && !folders.empty()) {
            const std::size_t pick = random_.below(folders.size());
            const std::string source = folders[pick];
            folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(pick));
            const std::string target = joined({"Backup/", std::to_string(2020 + random_.below(5)), "/", source});
            for (std::size_t index : byFolder[source]) {
                writeContent(files_[index], target + "/" + files_[index].name, std::nullopt);
                ++summary_.copies;
                ++copied;
            }
            folderFiles_[target] += byFolder[source].size();
        }
    }

    // A folder with room for one more file, other than `not`; Downloads grows a new one when
    // the chosen folder is full.
    std::string roomyFolder(const std::string& not_) {
        for (int attempt = 0; attempt < 8; ++attempt) {
            const auto& candidate = files_[random_.below(files_.size())].folder;
            if (candidate != not_ && folderFiles_[candidate] < folderLimit) return candidate;
        }
        Folder& downloads = openFolders_["Downloads"];
        if (downloads.path.empty() || downloads.files >= downloads.capacity) downloads = newFolder("Downloads");
        ++downloads.files;
        return downloads.path;
    }

    // Single files saved again elsewhere, or beside themselves as "name (1)" or "name copy".
    void scatterCopies(std::size_t wanted) {
        for (std::size_t made = 0; made < wanted;) {
            const File& source = files_[random_.below(files_.size())];
            const std::size_t copies = 1 + (random_.below(4) == 0 ? 1 + random_.below(3) : 0);
            for (std::size_t c = 0; c < copies && made < wanted; ++c, ++made) {
                std::string folder = source.folder;
                std::string name = source.name;
                const std::size_t dot = name.rfind('.');
                if (folderFiles_[folder] < folderLimit && random_.below(3) == 0) {
                    // Numbered by the copy made, so two copies beside one file never share a name.
                    const std::string number = std::to_string(made + 1);
                    name.insert(dot, random_.below(2) ? joined({" (", number, ")"}) : joined({" copy ", number}));
                } else {
                    folder = roomyFolder(source.folder);
                    name.insert(dot, joined({"-", std::to_string(made)}));
                }
                ++folderFiles_[folder];
                writeContent(source, folder + "/" + name, std::nullopt);
                ++summary_.copies;
            }
        }
    }

    // Same length as the original, one byte changed: at the start, in the middle or at the end.
    void nearCopies(std::size_t wanted) {
        for (std::size_t made = 0; made < wanted;) {
            const File& source = files_[random_.below(files_.size())];
            if (source.length < 2) continue;
            const std::uint64_t place = random_.below(3);
            const std::uint64_t offset = place == 0 ? 0 : place == 1 ? source.length / 2 : source.length - 1;
            const std::string folder = roomyFolder(source.folder);
            ++folderFiles_[folder];
            std::string name = source.name;
            name.insert(name.rfind('.'), joined({" edited ", std::to_string(made)}));
            writeContent(source, folder + "/" + name, offset);
            ++summary_.nearCopies;
            ++made;
        }
    }

    void hardLinks(std::size_t wanted) {
        for (std::size_t made = 0; made < wanted; ++made) {
            const File& source = files_[random_.below(files_.size())];
            const std::string folder = roomyFolder(source.folder);
            ++folderFiles_[folder];
            std::string name = source.name;
            name.insert(name.rfind('.'), joined({" link ", std::to_string(made)}));
            const std::string to = base_ + "/" + folder + "/" + name;
            std::filesystem::create_directories(base_ + "/" + folder);
            std::filesystem::create_hard_link(base_ + "/" + source.folder + "/" + source.name, to);
            ++summary_.hardLinks;
            ++summary_.files;
        }
    }

    // The content of `file` (its own byte stream), with the byte at `flip` changed if given.
    void writeContent(const File& file, const std::string& relative, std::optional<std::uint64_t> flip) {
        const std::string path = base_ + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot create " + path);
        Random bytes(file.seed);
        std::uint64_t written = 0;
        while (written < file.length) {
            const std::uint64_t count = std::min<std::uint64_t>(chunk_.size() * 8, file.length - written);
            for (std::size_t w = 0; w < (count + 7) / 8; ++w) chunk_[w] = bytes.next();
            auto* raw = reinterpret_cast<unsigned char*>(chunk_.data());
            if (flip && *flip >= written && *flip < written + count) raw[*flip - written] ^= 0x20;
            if (::write(fd, raw, count) != static_cast<ssize_t>(count)) {
                ::close(fd);
                throw std::runtime_error("cannot write " + path);
            }
            written += count;
        }
        ::close(fd);
        ++summary_.files;
        summary_.bytes += file.length;
    }

    std::string base_;
    std::size_t originals_;
    Random random_;
    std::vector<File> files_;
    std::map<std::string, Folder> openFolders_;
    std::map<std::string, std::size_t> folderFiles_;
    std::size_t folderCount_ = 0;
    Summary summary_;
    std::vector<std::uint64_t> chunk_ = std::vector<std::uint64_t>(1 << 17);
};

} // namespace bench
