#pragma once
#include <memory>
#include <string>

// One element of a keyed XML file: a name, a text value and its place in the
// tree. A node owns its first child and its next sibling, so a root owns its
// whole tree; the tree has no index by name, readers walk the sibling chains.
class XmlNode {
public:
    XmlNode(XmlNode* parent, const std::string& name, const std::string& value);
    virtual ~XmlNode();
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    virtual bool AddChild(const std::string& name, const std::string& value);
    // Appends as the last child. The node keeps the parent it was made with.
    virtual bool AppendChild(std::unique_ptr<XmlNode> node);
    // Inserts a new node right after this one, under the same parent.
    virtual bool AddSibling(const std::string& name, const std::string& value);
    virtual bool LinkSibling(std::unique_ptr<XmlNode> node);
    // Unlinks this node from its parent's children and hands it, with its
    // children, to the caller, who destroys it by letting go of it.
    virtual std::unique_ptr<XmlNode> Remove();

    virtual std::string GetName() const { return name; }
    virtual std::string GetValue() const { return value; }
    // Only a named node is renamed, and never to an empty name.
    virtual bool SetName(const std::string& newName);
    // Empties or fills a value only when forced.
    virtual bool SetValue(const std::string& newValue, bool force);

    virtual int GetDepth() const { return depth; }
    virtual int GetIndex() const { return index; }
    virtual void SetDepth(int newDepth) { depth = newDepth; }
    virtual void SetIndex(int newIndex) { index = newIndex; }
    virtual int GetChildCount() const { return childCount; }

    virtual XmlNode* GetParent() const { return parent; }
    virtual XmlNode* GetFirstChild() const { return firstChild.get(); }
    virtual XmlNode* GetNext() const { return next.get(); }
    virtual XmlNode* GetPrevious() const { return previous; }
    virtual bool SetNext(std::unique_ptr<XmlNode> node);
    virtual bool SetPrevious(XmlNode* node);

private:
    XmlNode* parent;
    std::unique_ptr<XmlNode> firstChild;
    std::unique_ptr<XmlNode> next;
    XmlNode* previous = nullptr;
    int depth = 0;
    int index = 0;
    int childCount = 0;
    std::string name;
    std::string value;
};
