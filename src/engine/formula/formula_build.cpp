/*
 * Builds the compiled tree the parser asks for: node constructors, name resolution against a Scope
 * of temporary variables, call arity checks, and the closing pass over a Program. Each composite
 * node goes through finishNode, which records its subtree height and rejects trees deeper than
 * maxTreeDepth. Constant negation and all-constant lists are folded into Constant nodes at build
 * time. finishProgram runs once all statements are parsed and fills in slot count, response mode,
 * @Return marks, the result and select indexes, and selectAll.
 */
#include "engine/formula/formula_build.h"
#include "platform/error.h"

namespace engine::formula {

void syntaxError(int pos, const QString& what)
{
    // pos is 0-based, but the message shows it 1-based, so offset 0 reads as position 1.
    throw platform::Error(QStringLiteral("公式语法错误(位置 %1): %2").arg(pos + 1).arg(what));
}

// Names are case-insensitive, so "X" and "x" share a slot. A new name takes the next free slot,
// which keeps slots numbered 0..count-1; assigning the same name again returns its existing slot.
int Scope::assign(const QString& name)
{
    const QString key = name.toLower();
    auto it = slots_.constFind(key);
    if (it != slots_.constEnd())
        return *it;
    slots_.insert(key, count_);
    return count_++;
}

// Returns -1 for a name not assigned so far; makeName turns that into a field reference.
int Scope::lookup(const QString& name) const { return slots_.value(name.toLower(), -1); }

// The height is one more than the tallest kid, so a leaf gets 1.
NodePtr finishNode(NodePtr n)
{
    int d = 0;
    for (const auto& k : n->kids)
        d = std::max(d, k->depth);
    n->depth = d + 1;
    if (n->depth > maxTreeDepth)
        syntaxError(n->pos, QStringLiteral("公式太复杂"));
    return n;
}

namespace {

NodePtr node(Node::Kind kind, int pos)
{
    auto n = std::make_unique<Node>();
    n->kind = kind;
    n->pos = pos;
    return n;
}

// Used only for the selection statement. A call to @All or @True counts as always true, and so
// does a single nonzero number constant such as 1.
bool isAlwaysTrue(const Node& n)
{
    if (n.kind == Node::Kind::Call)
        return n.func == findFunction(u"@All") || n.func == findFunction(u"@True");
    if (n.kind == Node::Kind::Constant)
        return n.value.size() == 1 && n.value[0].isNumber() && n.value[0].number() != 0;
    return false;
}

}  // namespace

NodePtr makeConstant(int pos, NotesValueList value)
{
    NodePtr n = node(Node::Kind::Constant, pos);
    n->value = std::move(value);
    return n;
}

NodePtr makeKeyword(int pos, const QString& name)
{
    NodePtr n = node(Node::Kind::Keyword, pos);
    n->name = name.trimmed().toUpper();
    return n;
}

// Names are resolved as they are parsed, so a name used before its first assignment stays a Field
// even if it is assigned later.
NodePtr makeName(int pos, const QString& name, const Scope& scope)
{
    const int slot = scope.lookup(name);
    NodePtr n = node(slot >= 0 ? Node::Kind::Variable : Node::Kind::Field, pos);
    n->slot = slot;
    n->name = name;
    return n;
}

NodePtr makeBinary(Op op, bool permuted, int pos, NodePtr a, NodePtr b)
{
    NodePtr n = node(Node::Kind::Binary, pos);
    n->op = op;
    n->permuted = permuted;
    n->kids.push_back(std::move(a));
    n->kids.push_back(std::move(b));
    return finishNode(std::move(n));
}

NodePtr makeNot(int pos, NodePtr operand)
{
    NodePtr n = node(Node::Kind::Not, pos);
    n->kids.push_back(std::move(operand));
    return finishNode(std::move(n));
}

// Only a single-number constant is folded; -(1:2) keeps a Negate node. The folded constant keeps
// the operand's pos, not the position of the minus sign.
NodePtr makeNegate(int pos, NodePtr operand)
{
    // Folded so that -1 costs nothing per document.
    if (operand->kind == Node::Kind::Constant && operand->value.size() == 1 && operand->value[0].isNumber()) {
        operand->value[0] = NotesValue(-operand->value[0].number());
        return operand;
    }
    NodePtr n = node(Node::Kind::Negate, pos);
    n->kids.push_back(std::move(operand));
    return finishNode(std::move(n));
}

NodePtr makeSubscript(int pos, NodePtr list, NodePtr index)
{
    NodePtr n = node(Node::Kind::Subscript, pos);
    n->kids.push_back(std::move(list));
    n->kids.push_back(std::move(index));
    return finishNode(std::move(n));
}

// Not finished here: the parser appends one kid per ':' item, and closeList then sets the depth.
NodePtr openList(NodePtr first)
{
    NodePtr n = node(Node::Kind::List, first->pos);
    n->kids.push_back(std::move(first));
    return n;
}

// A list of constants becomes one concatenated constant, so 1:2:"a" yields a three-value constant.
NodePtr closeList(NodePtr list)
{
    bool allConst = true;
    for (const auto& k : list->kids)
        allConst = allConst && k->kind == Node::Kind::Constant;
    if (!allConst)
        return finishNode(std::move(list));
    NodePtr c = node(Node::Kind::Constant, list->pos);
    for (const auto& k : list->kids)
        c->value += k->value;
    return c;
}

NodePtr makeCall(const FuncInfo& f, const QString& written, int pos, std::vector<NodePtr> args, Scope& scope)
{
    // @AllDescendants always wins over @AllChildren, whatever order the two appear in.
    if (qstrcmp(f.name, "@AllDescendants") == 0)
        scope.responses = Formula::Responses::Descendants;
    else if (qstrcmp(f.name, "@AllChildren") == 0 && scope.responses == Formula::Responses::None)
        scope.responses = Formula::Responses::Children;
    NodePtr n = node(Node::Kind::Call, pos);
    n->func = &f;
    n->kids = std::move(args);
    const int argc = int(n->kids.size());
    if (argc < f.minArgs || (f.maxArgs >= 0 && argc > f.maxArgs)) {
        // The wanted count reads as "2" for an exact count, "至少 1" when there is no upper bound,
        // or "1 到 3" for a range.
        const QString want = f.minArgs == f.maxArgs ? QString::number(f.minArgs)
                             : f.maxArgs < 0        ? QStringLiteral("至少 %1").arg(f.minArgs)
                                                    : QStringLiteral("%1 到 %2").arg(f.minArgs).arg(f.maxArgs);
        syntaxError(pos, QStringLiteral("%1 需要 %2 个参数，实有 %3 个").arg(written, want).arg(argc));
    }
    // Runs after the arity check, so a check can rely on the argument count being in range.
    if (f.check)
        f.check(*n);
    return finishNode(std::move(n));
}

namespace {

bool holdsReturn(const Node& n)
{
    if (n.kind == Node::Kind::Call && qstrcmp(n.func->name, "@Return") == 0)
        return true;
    for (const auto& k : n.kids)
        if (holdsReturn(*k))
            return true;
    return false;
}

}  // namespace

void finishProgram(Program& p, const Scope& scope)
{
    p.slotCount = scope.count();
    p.responses = scope.responses;
    // Reset first, so the indexes below come only from these statements.
    p.resultIndex = p.selectIndex = -1;
    for (int i = 0; i < int(p.statements.size()); ++i) {
        Statement& st = p.statements[size_t(i)];
        st.mayReturn = st.expr && holdsReturn(*st.expr);
        const auto k = st.kind;
        if (k == Statement::Kind::Expr || k == Statement::Kind::Select)
            p.resultIndex = i;
        if (k == Statement::Kind::Select)
            p.selectIndex = i;
    }
    const int sel = p.selectIndex >= 0 ? p.selectIndex : p.resultIndex;
    bool returns = false;  // a @Return before the selection may end it with another value
    for (int i = 0; i < sel; ++i)
        returns = returns || p.statements[size_t(i)].mayReturn;
    // sel < 0 (no Expr or Select statement) selects everything. With "x := @Return(0); SELECT
    // @All", statement 0 may return, so selectAll is false.
    p.selectAll = sel < 0 || (!returns && isAlwaysTrue(*p.statements[size_t(sel)].expr));
}

}  // namespace engine::formula
