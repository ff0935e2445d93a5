// Path queries on the document tree.
#include "xml/XdataText.h"
#include "xml/lumoxmldata.h"
#include "xml/lumoxmlparser.h"

#include <stdexcept>
#include <string_view>

namespace {

// Only ASCII A to Z are folded; the bytes of UTF-8 sequences pass unchanged, so non-ASCII names
// match only exactly.
char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// One step with a condition: name[attr=value] or name[@attr=value].
TxdataNode* SearchWithCondition(const TxdataNode& current, std::string_view step, size_t bracket) {
    // For 'item[@id=3]' the name is 'item', attr is 'id' and the value comes from UnquoteValue;
    // without '=' attr stays empty and the whole condition is the value.
    const std::string_view name = XdataTrimBlanks(step.substr(0, bracket));
    std::string_view cond = XdataTrimBlanks(step.substr(bracket + 1));
    if (!cond.empty() && cond.back() == ']') {
        cond.remove_suffix(1);
    }
    const size_t eq = cond.find('=');
    std::string_view attr;
    std::string value;
    if (eq == std::string_view::npos) {
        value = UnquoteValue(std::string(cond));
    } else {
        attr = XdataTrimBlanks(cond.substr(0, eq));
        if (!attr.empty() && attr.front() == '@') {
            attr.remove_prefix(1);
        }
        value = UnquoteValue(std::string(cond.substr(eq + 1)));
    }
    const std::string attrName(attr);
    for (const auto& child : current.Children) {
        if (!child->IsNode()) {
            continue;
        }
        auto* node = static_cast<TxdataNode*>(child.get());
        if (!EqualsFolded(node->Name, name)) {
            continue;
        }
        // A child matches when its attribute, or the text of its first child element of that name,
        // equals the value exactly (case-sensitive); the first match in document order wins.
        if (node->GetAttribute(attrName) == value) {
            return node;
        }
        if (const TxdataNode* sub = node->FindChild(attrName); sub && sub->GetText() == value) {
            return node;
        }
    }
    return nullptr;
}

} // namespace

TxdataNode* TxdataNode::FindChild(const std::string& name) const {
    // Only the wanted name is trimmed, and child names are compared as stored; the first element
    // child whose name folds equal is returned.
    const std::string_view wanted = XdataTrimBlanks(name);
    for (const auto& child : Children) {
        if (child->IsNode() && EqualsFolded(static_cast<TxdataNode*>(child.get())->Name, wanted)) {
            return static_cast<TxdataNode*>(child.get());
        }
    }
    return nullptr;
}

TxdataNode* TxdataNode::FindNode(const std::string& pathText) {
    std::string_view path = pathText;
    // A leading '/' is dropped, so absolute and relative paths both start from this node.
    if (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    TxdataNode* current = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view step = path.substr(0, slash);
        // A trailing '/' leaves an empty path and ends the loop, so 'a/' finds the same node as
        // 'a'.
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (step == "..") {
            // When Parent is null, the check below ends the search with nullptr.
            current = current->Parent;
        } else if (step == ".") {
            // '.' returns to the node the search began at, not to the current step's node.
            current = this;
        } else if (const size_t bracket = step.find('['); bracket != std::string_view::npos) {
            current = SearchWithCondition(*current, step, bracket);
        } else {
            current = current->FindChild(std::string(step));
        }
        if (current == nullptr) {
            return nullptr;
        }
    }
    return current;
}

std::string TxdataNode::GetValue(const std::string& path) {
    if (const TxdataNode* node = FindNode(path)) {
        return node->GetText();
    }
    // When no node matches, the last step is read as an attribute of the node at the head. For
    // example 'a/b/id' reads attribute id of a/b. The head keeps its trailing '/', which FindNode
    // ignores, and with no slash the head is empty and FindNode returns this node.
    const size_t slash = path.rfind('/');
    const std::string head = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string tail = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const TxdataNode* node = FindNode(head)) {
        return node->GetAttribute(tail);
    }
    return {};
}

std::string TxdataValue::GetText() const {
    return Value;
}

std::string TxdataNode::GetText() const {
    std::string text;
    for (const auto& child : Children) {
        // Only the direct text children are joined, with comments and the text inside child
        // elements left out.
        if (child->Kind != xkComment && !child->IsNode()) {
            text += child->GetText();
        }
    }
    return text;
}

std::string TxdataNode::GetAttribute(const std::string& name) const {
    // Names match without regard to ASCII letter case, in both attribute forms.
    for (const TxdataAttribute& a : Attributes) {
        if (a.Record) {
            if (EqualsFolded(a.Record->Name, name)) {
                return a.Record->Value;
            }
            continue;
        }
        // A raw entry with no '=' matches on its whole text and gives an empty value.
        const size_t eq = a.Text.find('=');
        const std::string_view entryName =
            std::string_view(a.Text).substr(0, eq == std::string::npos ? a.Text.size() : eq);
        if (EqualsFolded(entryName, name)) {
            return eq == std::string::npos ? std::string() : UnquoteValue(a.Text.substr(eq + 1));
        }
    }
    return {};
}

TxdataValue* TxdataNode::GetChild(int32_t index) const {
    // Indexes start at 1: index 1 returns Children[0].
    if (index < 1 || index > GetChildCount()) {
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    }
    return Children[static_cast<size_t>(index - 1)].get();
}
