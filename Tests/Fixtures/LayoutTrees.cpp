#include "Fixtures/LayoutTrees.h"
#include "Fixtures/TreeBuilder.h"

namespace zelvane::fixtures {

FileNode::Ptr mixedTree() {
    return root("/r", {
                          folder("a", {folder("b", {file("c", 300), file("d", 100), smallFiles(50, 9)}), file("e", 200)}),
                          folder("f", {file("g", 400), folder("h", {file("i", 1), file("j", 1)})}),
                          file("k", 5),
                          file("l", 1),
                      });
}

} // namespace zelvane::fixtures
