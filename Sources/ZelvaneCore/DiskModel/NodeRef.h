// Owning and watching references to tree nodes. A node carries its own two counts, so a
// reference is one pointer wide and a node needs no block beside it: a whole disk's tree is
// tens of millions of them. The surface follows the standard library's shared and weak
// pointers, whose places they took.
#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace zelvane {

class FileNode;

namespace NodeCount {
// Defined with the node: take and give back one owning or one watching reference. `tryRetain`
// takes an owning one only while the node still lives.
void retain(const FileNode* node) noexcept;
void release(const FileNode* node) noexcept;
bool tryRetain(const FileNode* node) noexcept;
void watch(const FileNode* node) noexcept;
void unwatch(const FileNode* node) noexcept;
long owners(const FileNode* node) noexcept;
} // namespace NodeCount

template <typename T> class NodeRef {
public:
    using element_type = T;

    constexpr NodeRef() noexcept = default;
    constexpr NodeRef(std::nullptr_t) noexcept {}
    NodeRef(const NodeRef& other) noexcept : node_(other.node_) {
        if (node_) NodeCount::retain(node_);
    }
    NodeRef(NodeRef&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
    template <typename U>
        requires std::is_convertible_v<U*, T*>
    NodeRef(const NodeRef<U>& other) noexcept : node_(other.get()) {
        if (node_) NodeCount::retain(node_);
    }
    template <typename U>
        requires std::is_convertible_v<U*, T*>
    NodeRef(NodeRef<U>&& other) noexcept : node_(other.release()) {}
    ~NodeRef() {
        if (node_) NodeCount::release(node_);
    }

    NodeRef& operator=(const NodeRef& other) noexcept {
        NodeRef(other).swap(*this);
        return *this;
    }
    NodeRef& operator=(NodeRef&& other) noexcept {
        NodeRef(std::move(other)).swap(*this);
        return *this;
    }
    NodeRef& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    // Takes over a reference already counted for `node`.
    static NodeRef adopting(T* node) noexcept {
        NodeRef ref;
        ref.node_ = node;
        return ref;
    }
    // Counts a new reference to a live node.
    static NodeRef sharing(T* node) noexcept {
        if (node) NodeCount::retain(node);
        return adopting(node);
    }
    // Gives up the reference without counting it down.
    T* release() noexcept { return std::exchange(node_, nullptr); }

    void reset() noexcept { NodeRef().swap(*this); }
    void swap(NodeRef& other) noexcept { std::swap(node_, other.node_); }

    T* get() const noexcept { return node_; }
    T& operator*() const noexcept { return *node_; }
    T* operator->() const noexcept { return node_; }
    explicit operator bool() const noexcept { return node_ != nullptr; }
    long use_count() const noexcept { return node_ ? NodeCount::owners(node_) : 0; }

    template <typename U> bool operator==(const NodeRef<U>& other) const noexcept { return node_ == other.get(); }
    bool operator==(std::nullptr_t) const noexcept { return node_ == nullptr; }
    template <typename U> std::strong_ordering operator<=>(const NodeRef<U>& other) const noexcept {
        return std::compare_three_way{}(static_cast<const void*>(node_), static_cast<const void*>(other.get()));
    }

private:
    T* node_ = nullptr;
};

// Sees a node without keeping it: `lock` gives an owning reference while it lives. The node's
// bytes stay while one of these points at it, so the question can always be asked.
template <typename T> class NodeWatch {
public:
    constexpr NodeWatch() noexcept = default;
    constexpr NodeWatch(std::nullptr_t) noexcept {}
    NodeWatch(const NodeWatch& other) noexcept : node_(other.node_) {
        if (node_) NodeCount::watch(node_);
    }
    NodeWatch(NodeWatch&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
    template <typename U>
        requires std::is_convertible_v<U*, T*>
    NodeWatch(const NodeRef<U>& node) noexcept : node_(node.get()) {
        if (node_) NodeCount::watch(node_);
    }
    template <typename U>
        requires std::is_convertible_v<U*, T*>
    NodeWatch(const NodeWatch<U>& other) noexcept : node_(other.peek()) {
        if (node_) NodeCount::watch(node_);
    }
    ~NodeWatch() {
        if (node_) NodeCount::unwatch(node_);
    }

    NodeWatch& operator=(const NodeWatch& other) noexcept {
        NodeWatch(other).swap(*this);
        return *this;
    }
    NodeWatch& operator=(NodeWatch&& other) noexcept {
        NodeWatch(std::move(other)).swap(*this);
        return *this;
    }
    template <typename U>
        requires std::is_convertible_v<U*, T*>
    NodeWatch& operator=(const NodeRef<U>& node) noexcept {
        NodeWatch(node).swap(*this);
        return *this;
    }
    NodeWatch& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    // Watches a live node.
    static NodeWatch of(T* node) noexcept {
        NodeWatch watch;
        if (node) NodeCount::watch(node);
        watch.node_ = node;
        return watch;
    }

    NodeRef<T> lock() const noexcept {
        if (node_ && NodeCount::tryRetain(node_)) return NodeRef<T>::adopting(node_);
        return nullptr;
    }
    bool expired() const noexcept { return !node_ || NodeCount::owners(node_) == 0; }
    long use_count() const noexcept { return node_ ? NodeCount::owners(node_) : 0; }
    void reset() noexcept { NodeWatch().swap(*this); }
    void swap(NodeWatch& other) noexcept { std::swap(node_, other.node_); }

    // The node's address, alive or not: for telling nodes apart, never for reaching one.
    T* peek() const noexcept { return node_; }

private:
    T* node_ = nullptr;
};

} // namespace zelvane

template <typename T> struct std::hash<zelvane::NodeRef<T>> {
    std::size_t operator()(const zelvane::NodeRef<T>& ref) const noexcept { return std::hash<const void*>{}(ref.get()); }
};
