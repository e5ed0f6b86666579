/*
 * Checks the node tree behind the XML files: linking, removal, renaming and destruction. A parent
 * owns its first child and each node owns the sibling after it, while the links to parent and
 * previous node are plain pointers. Dropping one link therefore destroys the rest of the chain
 * with all children below it, and Remove has to rejoin the neighbours before it hands a node out.
 * The tests walk the chain through GetFirstChild and GetNext and count destructor calls to see who
 * owned what.
 */
#include "updater/XmlNode.h"

#include <gtest/gtest.h>

namespace {

// Counts how many nodes of a test are destroyed.
class CountedNode : public XmlNode {
public:
    CountedNode(XmlNode* parent, const std::string& name, int& destroyed)
        : XmlNode(parent, name, ""), destroyed(destroyed)
    {
    }
    ~CountedNode() override { ++destroyed; }

private:
    // A reference, so the count can be read after the node is gone. The counter must be declared
    // before the tree, because nodes left at the end of a test still increment it.
    int& destroyed;
};

TEST(XmlNode, AppendedChildrenAreChainedWithDepthAndIndex)
{
    XmlNode parent(nullptr, "file", "");
    // A depth other than the default shows that children take their parent's depth plus one, here
    // 2.
    parent.SetDepth(1);
    for (const char* name : {"name", "md5", "size"})
        ASSERT_TRUE(parent.AddChild(name, "v"));

    EXPECT_EQ(parent.GetChildCount(), 3);
    const XmlNode* child = parent.GetFirstChild();
    const XmlNode* previous = nullptr;
    for (const char* name : {"name", "md5", "size"}) {
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->GetName(), name);
        EXPECT_EQ(child->GetDepth(), 2);
        // Indexes start at 0 and rise by one along the chain.
        EXPECT_EQ(child->GetIndex(), previous ? previous->GetIndex() + 1 : 0);
        EXPECT_EQ(child->GetParent(), &parent);
        EXPECT_EQ(child->GetPrevious(), previous);
        previous = child;
        child = child->GetNext();
    }
    EXPECT_EQ(child, nullptr);
}

TEST(XmlNode, DestroyingANodeDestroysItsChildrenAndTheSiblingsAfterIt)
{
    int destroyed = 0;
    XmlNode parent(nullptr, "root", "");
    for (const char* name : {"a", "b", "c"})
        parent.AppendChild(std::make_unique<CountedNode>(&parent, name, destroyed));
    XmlNode* second = parent.GetFirstChild()->GetNext();
    // Gives b a child of its own, so that the count also covers a level below the siblings.
    second->AppendChild(std::make_unique<CountedNode>(second, "child", destroyed));

    // Cutting the link after a releases b, which takes its child and c along: three nodes. The
    // node a stays with the parent and is not counted yet.
    parent.GetFirstChild()->SetNext(nullptr);
    EXPECT_EQ(destroyed, 3);
}

TEST(XmlNode, RemovedNodesLeaveTheChainWhole)
{
    const struct {
        // Position of the node to take out: first, middle and last, as each has different
        // neighbours to rejoin.
        int removed;
        const char* left;
    } cases[] = {{0, "bc"}, {1, "ac"}, {2, "ab"}};
    for (const auto& c : cases) {
        int destroyed = 0;
        XmlNode parent(nullptr, "root", "");
        for (const char* name : {"a", "b", "c"})
            parent.AppendChild(std::make_unique<CountedNode>(&parent, name, destroyed));
        XmlNode* node = parent.GetFirstChild();
        for (int i = 0; i < c.removed; ++i)
            node = node->GetNext();
        std::unique_ptr<XmlNode> removed = node->Remove();
        // Remove passes ownership to the caller, so the raw pointer stays valid until the reset
        // below. A null result ends the test before it is dereferenced.
        ASSERT_EQ(removed.get(), node);
        EXPECT_EQ(removed->GetNext(), nullptr);
        EXPECT_EQ(removed->GetParent(), nullptr);
        removed.reset();
        // Exactly one destruction: the removed node took no following siblings with it.
        EXPECT_EQ(destroyed, 1);

        std::string left;
        const XmlNode* previous = nullptr;
        for (const XmlNode* child = parent.GetFirstChild(); child; child = child->GetNext()) {
            EXPECT_EQ(child->GetPrevious(), previous);
            left += child->GetName();
            previous = child;
        }
        EXPECT_EQ(left, c.left) << "removed " << c.removed;
        EXPECT_EQ(parent.GetChildCount(), 2);
        // Appending must still work afterwards, also in the last case, where the removed node was
        // the end of the chain.
        ASSERT_TRUE(parent.AddChild("d", ""));
        EXPECT_EQ(parent.GetChildCount(), 3);
    }
}

TEST(XmlNode, ARootIsNotRemoved)
{
    XmlNode root(nullptr, "root", "");
    // A root has no parent or previous node holding it, so there is no ownership to hand over and
    // the result is null.
    EXPECT_EQ(root.Remove(), nullptr);
}

TEST(XmlNode, AddedSiblingFollowsDirectly)
{
    XmlNode parent(nullptr, "root", "");
    parent.AddChild("a", "");
    parent.AddChild("c", "");
    // Inserts b between a and c, so both the forward links and c's link back have to change, and
    // the parent's count has to rise.
    ASSERT_TRUE(parent.GetFirstChild()->AddSibling("b", ""));
    std::string names;
    for (const XmlNode* child = parent.GetFirstChild(); child; child = child->GetNext()) {
        names += child->GetName();
        EXPECT_EQ(child->GetParent(), &parent);
        EXPECT_EQ(child->GetDepth(), 1);
        if (child->GetNext()) {
            EXPECT_EQ(child->GetNext()->GetPrevious(), child);
        }
    }
    EXPECT_EQ(names, "abc");
    EXPECT_EQ(parent.GetChildCount(), 3);
}

TEST(XmlNode, NamesAndValuesChangeOnlyFromAndToNonEmptyTexts)
{
    // A node made without a name cannot be given one later.
    XmlNode unnamed(nullptr, "", "");
    EXPECT_FALSE(unnamed.SetName("name"));
    EXPECT_EQ(unnamed.GetName(), "");

    XmlNode node(nullptr, "version", "1.0");
    EXPECT_FALSE(node.SetName(""));
    EXPECT_TRUE(node.SetName("release"));
    EXPECT_EQ(node.GetName(), "release");

    // Without force, both the old and the new value must be non-empty; with force, an empty value
    // can be filled and a full one emptied.
    const struct {
        const char* before;
        const char* value;
        bool force;
        bool changed;
    } cases[] = {{"1.0", "1.1", false, true}, {"1.0", "", false, false}, {"1.0", "", true, true},
                 {"", "1.1", false, false},   {"", "1.1", true, true}};
    for (const auto& c : cases) {
        XmlNode valued(nullptr, "version", c.before);
        EXPECT_EQ(valued.SetValue(c.value, c.force), c.changed) << c.before << " to " << c.value;
        // A refused change leaves the old value untouched.
        EXPECT_EQ(valued.GetValue(), c.changed ? c.value : c.before);
    }
}

TEST(XmlNode, AVeryLongChainIsDestroyedWithoutRecursion)
{
    auto root = std::make_unique<XmlNode>(nullptr, "root", "");
    XmlNode* last = nullptr;
    // Long enough that a destructor calling itself for each next sibling would need a million
    // nested calls and could exhaust the stack.
    for (int i = 0; i < 1000000; ++i) {
        auto node = std::make_unique<XmlNode>(root.get(), "n", "");
        // Taken before the move, which leaves the unique_ptr null. The chain owns the node from
        // then on, so the pointer stays usable as the next link's starting point.
        XmlNode* made = node.get();
        if (last)
            last->LinkSibling(std::move(node));
        else
            root->AppendChild(std::move(node));
        last = made;
    }
    // A failure here would crash the whole test program rather than fail an expectation, so
    // getting past this line is the check.
    root.reset();
    SUCCEED();
}

} // namespace
