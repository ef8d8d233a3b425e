/*
 * Two fixed file trees are written here as nested builder calls, so the source has the shape of
 * the tree. Sizes are given on the leaves; folders get just a name and children, and their totals
 * follow from what lies below. The first tree uses tiny sizes that can be added up by hand, the
 * second realistic ones with a category and an age on its files.
 */
#include "Fixtures/LayoutTrees.h"
#include "Fixtures/TreeBuilder.h"

namespace zelvane::fixtures {

FileNode::Ptr mixedTree() {
    // From the leaves up, b is 300 + 100 + 50 = 450, and e's 200 brings a to 650. Siblings stand
    // largest first on each level. The slivers depend on ratios: h is 2 of 1058, about 0.2
    // percent, and l is 1, about 0.1 percent, so changing any size can change which narrow cases
    // the tree covers.
    return root("/r", {
                          folder("a", {folder("b", {file("c", 300), file("d", 100), smallFiles(50, 9)}), file("e", 200)}),
                          folder("f", {file("g", 400), folder("h", {file("i", 1), file("j", 1)})}),
                          file("k", 5),
                          file("l", 1),
                      });
}

// Only bundle.js, under Documents/Projects/zelvane/node_modules, lies five levels below the root;
// without that chain the tree would be four levels deep.
FileNode::Ptr homeTree() {
    using C = FileCategory;
    using A = AgeBucket;
    // The 64-bit type makes each product 64-bit too: 3'400 * MB is 3'400'000'000, more than a
    // 32-bit int can hold.
    constexpr std::int64_t MB = 1'000'000;
    // Siblings are not written in size order: in Library, Caches (1,480 MB) comes before Developer
    // (4,000 MB). The leaves add up to 17,350 MB.
    return root("/home/al",
                {
                    folder("Library", {folder("Caches", {folder("com.example.browser", {file("data_0", 900 * MB, C::caches, A::month),
                                                                                         file("data_1", 420 * MB, C::caches, A::year)}),
                                                          file("index.db", 160 * MB, C::caches, A::month)}),
                                       folder("Application Support", {folder("Editor", {file("state.vscdb", 210 * MB, C::other, A::year),
                                                                                        smallFiles(40 * MB, 300)}),
                                                                      file("Music Library.db", 120 * MB, C::audio, A::threeYears)}),
                                       folder("Developer", {folder("DerivedData", {file("Build.o", 1'300 * MB, C::developer, A::month),
                                                                                   file("Index.store", 600 * MB, C::developer, A::year)}),
                                                            file("simulator.img", 2'100 * MB, C::developer, A::threeYears)})}),
                    folder("Movies", {file("Holiday 2019.mov", 3'400 * MB, C::video, A::older),
                                      file("Interview.mp4", 1'200 * MB, C::video, A::year),
                                      folder("Clips", {file("a.mov", 300 * MB, C::video, A::month), file("b.mov", 180 * MB, C::video, A::month)})}),
                    folder("Pictures", {folder("Photos Library", {folder("originals", {file("IMG_0001.heic", 800 * MB, C::images, A::older),
                                                                                       file("IMG_0002.heic", 650 * MB, C::images, A::threeYears),
                                                                                       smallFiles(300 * MB, 2'000)})}),
                                        file("scan.tiff", 90 * MB, C::images, A::year)}),
                    folder("Downloads", {file("installer.dmg", 1'100 * MB, C::apps, A::year),
                                         file("archive.zip", 700 * MB, C::archives, A::threeYears),
                                         file("paper.pdf", 30 * MB, C::documents, A::month), smallFiles(60 * MB, 140)}),
                    folder("Documents", {folder("Projects", {folder("zelvane", {folder("node_modules", {file("bundle.js", 240 * MB, C::developer, A::month)}),
                                                                                file("notes.md", 2 * MB, C::documents, A::month)})}),
                                         file("taxes.pdf", 45 * MB, C::documents, A::older)}),
                    folder("Music", {file("album.flac", 520 * MB, C::audio, A::older), file("podcast.mp3", 80 * MB, C::audio, A::year)}),
                    file("VM.img", 1'800 * MB, C::system, A::older),
                    file(".zsh_history", 3 * MB, C::other, A::month),
                });
}

} // namespace zelvane::fixtures
