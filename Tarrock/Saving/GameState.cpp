/*
 * Keeps game state as a map from tag to a map from state name to a shared record of text values,
 * and moves it to and from XML. AddState and SetState create tags and records on first use, and
 * the Remove calls drop values, states or whole tags. Load replaces the maps only after the
 * document parses. SaveTo writes one State element per value, and Load folds these back into the
 * same records in the same order. WriteXml passes the path to the file writer when one is set, and
 * SaveAs reuses WriteXml by swapping the path for the call.
 */
#include "Tarrock/Saving/GameState.h"

#include <algorithm>

#include "platform/log/GameLog.h"

namespace Tarrock {

const std::string DEFAULT_TAG_NAME = "Default";

namespace {
// Element and attribute names of the saved layout: Data, then Tags, then Tag with Name, then State
// with Name and Value.
const char kData[] = "Data";
const char kTags[] = "Tags";
const char kTag[] = "Tag";
const char kState[] = "State";
const char kName[] = "Name";
const char kValue[] = "Value";
}  // namespace

bool CGameState::CGameStateRecord::HasValue(const std::string& value) const {
    return std::find(mValues.begin(), mValues.end(), value) != mValues.end();
}

void CGameState::CGameStateRecord::RemoveValue(const std::string& value) {
    auto it = std::find(mValues.begin(), mValues.end(), value);
    if (it != mValues.end()) mValues.erase(it);
}

CGameState::CGameState(const std::string& path) : mPath(path) { Load(path); }

// Copies the base and the path and deep-copies the records; mFileWriter starts empty, so a copy's
// WriteXml saves plain XML.
CGameState::CGameState(const CGameState& other) : CScriptObject(other), mPath(other.mPath) { CopyFrom(other); }

// Only the path and the records are replaced here.
CGameState& CGameState::operator=(const CGameState& other) {
    if (this != &other) {
        mPath = other.mPath;
        CopyFrom(other);
    }
    return *this;
}

// A copy has records of its own.
void CGameState::CopyFrom(const CGameState& other) {
    // Builds into a local map and swaps at the end, so this object's maps stay untouched until
    // every record is copied; the old records are released only by the swap.
    Tags copy;
    for (const auto& tag : other.mTags) {
        States& states = copy[tag.first];
        for (const auto& state : tag.second) states[state.first].reset(new CGameStateRecord(*state.second));
    }
    mTags.swap(copy);
}

void CGameState::AddState(const std::string& name, const std::string& value, const std::string& tag) {
    // operator[] creates the tag's map and a null pointer on first use, and the record is made
    // then. Repeated calls append: adding "1" twice to "a" leaves two values, "1" and "1".
    RecordPtr& record = mTags[tag][name];
    if (!record) record.reset(new CGameStateRecord());
    record->AddValue(value);
}

void CGameState::SetState(const std::string& name, const std::string& value, const std::string& tag) {
    // A missing state is created with the value as its only value.
    if (!HasState(name, tag)) {
        AddState(name, value, tag);
        return;
    }
    CGameStateRecord& rec = *mTags[tag][name];
    // With exactly one value it is overwritten in place, so scripts that share the record see the
    // new value.
    if (rec.GetSize() == 1) {
        rec.Set(0, value);
        return;
    }
    // Any other size, zero or several, leaves the record unchanged and only logs an
    // assertion-style error in the log's HTML form.
    CGameLog::Instance()->Error(std::string("Assertion failed: (") + "rec.GetSize() == 1" + ")<br>" + __FILE__ + "(" +
                                std::to_string(__LINE__) + ") " + __PRETTY_FUNCTION__ + ": ");
}

bool CGameState::HasState(const std::string& name, const std::string& tag) const {
    auto t = mTags.find(tag);
    // Uses find rather than operator[], so asking never creates a tag.
    return t != mTags.end() && t->second.find(name) != t->second.end();
}

CGameState::CGameStateRecord& CGameState::GetState(const std::string& name, const std::string& tag) {
    auto t = mTags.find(tag);
    if (t != mTags.end()) {
        auto s = t->second.find(name);
        if (s != t->second.end()) return *s->second;
    }
    // On a miss the one shared mNoRecord is emptied first, so values written through an earlier
    // returned reference do not show; every miss returns this same object.
    mNoRecord.Clear();
    return mNoRecord;
}

CGameState::RecordPtr CGameState::GetStateRecord(const std::string& name, const std::string& tag) const {
    auto t = mTags.find(tag);
    if (t != mTags.end()) {
        auto s = t->second.find(name);
        if (s != t->second.end()) return s->second;
    }
    // A miss returns a fresh record each time; values added to it reach no state and are never
    // saved.
    return RecordPtr(new CGameStateRecord());
}

void CGameState::RemoveState(const std::string& name, const std::string& tag) { mTags[tag].erase(name); }

void CGameState::RemoveStateValue(const std::string& name, const std::string& value, const std::string& tag) {
    auto t = mTags.find(tag);
    if (t == mTags.end()) return;
    auto s = t->second.find(name);
    if (s == t->second.end()) return;
    s->second->RemoveValue(value);
    // Example: state "a" holds "1" and "2". Removing "1" leaves "2"; removing "2" then erases "a",
    // while the tag's map stays, even if it is now empty.
    if (s->second->GetSize() == 0) t->second.erase(s);
}

void CGameState::Clear(const std::string& tag) {
    if (tag.empty())
        mTags.clear();
    else
        mTags[tag].clear();
}

bool CGameState::Load(const std::string& path) {
    XMLDocument doc("GameState");
    if (!doc.Load(path)) return false;
    // Clears only after a successful parse; a file without a Data element yields an empty state
    // and still returns true.
    mTags.clear();
    const auto& top = doc.GetRoot()->GetChildren();
    auto data = std::find_if(top.begin(), top.end(), [](const boost::shared_ptr<XMLDocument::XMLElement>& e) {
        return e->GetName() == kData;
    });
    if (data == top.end()) return true;
    // Every Tags element under Data is read, and a tag that appears twice merges its states.
    for (const auto& tags : (*data)->GetChildren()) {
        if (tags->GetName() != kTags) continue;
        for (const auto& tagElement : tags->GetChildren()) {
            // Elements that lost their name or value are damaged: skip them.
            if (!tagElement->HasAttribute(kName)) continue;
            const std::string tag = tagElement->GetAttributeString(kName);
            // Creates the tag even when it has no valid states, so the empty tags written by
            // SaveTo come back.
            mTags[tag];
            for (const auto& state : tagElement->GetChildren()) {
                if (!state->HasAttribute(kName) || !state->HasAttribute(kValue)) continue;
                // AddState appends, so a state name repeated under one tag rebuilds its value list
                // in file order.
                AddState(state->GetAttributeString(kName), state->GetAttributeString(kValue), tag);
            }
        }
    }
    return true;
}

void CGameState::SaveTo(XMLDocument::XMLElement& element) const {
    boost::shared_ptr<XMLDocument::XMLElement> data(new XMLDocument::XMLElement(kData));
    boost::shared_ptr<XMLDocument::XMLElement> tags(new XMLDocument::XMLElement(kTags));
    for (const auto& tag : mTags) {
        boost::shared_ptr<XMLDocument::XMLElement> tagElement(new XMLDocument::XMLElement(kTag));
        tagElement->AddAttribute(kName, tag.first);
        for (const auto& state : tag.second) {
            // One State element per value, each repeating the name: a state with values "1" and
            // "2" writes two elements. A record with no values writes none and is gone after a
            // reload.
            for (unsigned i = 0; i < state.second->GetSize(); ++i) {
                boost::shared_ptr<XMLDocument::XMLElement> stateElement(new XMLDocument::XMLElement(kState));
                stateElement->AddAttribute(kName, state.first);
                stateElement->AddAttribute(kValue, state.second->Get(i));
                tagElement->AddElement(stateElement);
            }
        }
        tags->AddElement(tagElement);
    }
    data->AddElement(tags);
    element.AddElement(data);
}

bool CGameState::WriteXml() {
    // With a writer set, the writer alone decides what goes into the file; SaveTo is not called
    // here.
    if (mFileWriter) return mFileWriter(mPath);
    XMLDocument doc("GameState");
    SaveTo(*doc.GetRoot());
    return doc.Save(mPath);
}

bool CGameState::SaveAs(const std::string& path) {
    // mPath is swapped for the call because both WriteXml and the file writer take it as the
    // target. Restoring it afterwards keeps GetPath and later WriteXml calls on the old file.
    std::string stored = mPath;
    mPath = path;
    const bool saved = WriteXml();
    mPath = stored;
    return saved;
}

}  // namespace Tarrock
