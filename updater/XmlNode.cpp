/*
 * Builds, edits and takes apart a tree in which each node owns its first child and next sibling,
 * while parent and previous are plain back pointers. Additions and removals change these links
 * together with the parent's childCount, which AppendChild relies on to find the last child.
 */
#include "updater/XmlNode.h"

#include <vector>

XmlNode::XmlNode(XmlNode* parent, const std::string& name, const std::string& value)
    : parent(parent), name(name), value(value)
{
}

// Long sibling chains and deep trees are taken apart one node at a time, so
// destroying a tree never recurses through it.
XmlNode::~XmlNode()
{
    std::vector<std::unique_ptr<XmlNode>> pending;
    pending.push_back(std::move(firstChild));
    pending.push_back(std::move(next));
    while (!pending.empty()) {
        std::unique_ptr<XmlNode> node = std::move(pending.back());
        pending.pop_back();
        if (!node)
            continue;
        // Both links are moved out before node leaves scope, so its own destructor finds only null
        // pointers.
        pending.push_back(std::move(node->firstChild));
        pending.push_back(std::move(node->next));
    }
}

bool XmlNode::AddChild(const std::string& childName, const std::string& childValue)
{
    return AppendChild(std::make_unique<XmlNode>(this, childName, childValue));
}

bool XmlNode::AppendChild(std::unique_ptr<XmlNode> node)
{
    node->depth = depth + 1;
    if (!firstChild) {
        node->index = 0;
        firstChild = std::move(node);
    } else {
        XmlNode* last = firstChild.get();
        // With three children, i takes 1 and 2, last stops at the third with index 2, and the new
        // node gets 3.
        for (int i = 1; i < childCount && last->next; ++i)
            last = last->next.get();
        node->index = last->index + 1;
        last->LinkSibling(std::move(node));
    }
    ++childCount;
    return true;
}

bool XmlNode::AddSibling(const std::string& siblingName, const std::string& siblingValue)
{
    auto sibling = std::make_unique<XmlNode>(parent, siblingName, siblingValue);
    sibling->depth = depth;
    sibling->index = index + 1;
    // The following siblings must move to the new node first, since LinkSibling's assignment to
    // next destroys whatever it still holds.
    sibling->next = std::move(next);
    if (sibling->next)
        sibling->next->previous = sibling.get();
    if (parent)
        ++parent->childCount;
    return LinkSibling(std::move(sibling));
}

bool XmlNode::LinkSibling(std::unique_ptr<XmlNode> node)
{
    node->previous = this;
    next = std::move(node);
    return true;
}

std::unique_ptr<XmlNode> XmlNode::Remove()
{
    std::unique_ptr<XmlNode>* owner = nullptr;
    if (previous)
        owner = &previous->next;
    else if (parent && parent->firstChild.get() == this)
        owner = &parent->firstChild;
    // A root without a previous sibling has no owning pointer to take it from, so nothing is
    // handed out.
    if (!owner)
        return nullptr;
    // Holding this node in self keeps it alive while its owner's pointer is overwritten with the
    // next sibling.
    std::unique_ptr<XmlNode> self = std::move(*owner);
    *owner = std::move(next);
    if (*owner)
        (*owner)->previous = previous;
    if (parent)
        --parent->childCount;
    parent = nullptr;
    previous = nullptr;
    return self;
}

bool XmlNode::SetName(const std::string& newName)
{
    if (name.empty() || newName.empty())
        return false;
    name = newName;
    return true;
}

bool XmlNode::SetValue(const std::string& newValue, bool force)
{
    if (!force && (value.empty() || newValue.empty()))
        return false;
    value = newValue;
    return true;
}

bool XmlNode::SetNext(std::unique_ptr<XmlNode> node)
{
    // A chain held here before is destroyed, and the new node's previous is left unchanged, unlike
    // in LinkSibling.
    next = std::move(node);
    return true;
}

bool XmlNode::SetPrevious(XmlNode* node)
{
    previous = node;
    return true;
}
