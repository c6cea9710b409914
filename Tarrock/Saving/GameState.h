// A player's saved progress: named states grouped under tags, each holding a list of
// text values; saved to and read from XML.
#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <map>
#include <string>
#include <vector>

#include "platform/utils/ScriptObject.h"
#include "platform/xml/XMLDocument.h"

namespace Tarrock {

// The tag of the tag-less operations, also the script constant DEFAULT_TAG_NAME.
extern const std::string DEFAULT_TAG_NAME;

class CGameState : public CScriptObject {
public:
    // The values of one state, in insertion order; duplicates allowed.
    class CGameStateRecord {
    public:
        void AddValue(const std::string& value) { mValues.push_back(value); }
        bool HasValue(const std::string& value) const;
        // Erases the first equal value.
        void RemoveValue(const std::string& value);
        unsigned GetSize() const { return static_cast<unsigned>(mValues.size()); }
        // Throws std::out_of_range for an index at or past the count.
        std::string Get(unsigned index) const { return mValues.at(index); }
        void Set(unsigned index, const std::string& value) { mValues.at(index) = value; }
        void Clear() { mValues.clear(); }

    private:
        std::vector<std::string> mValues;
    };

    // Records are shared with the scripts that hold them, so a script's record stays
    // valid when its state is removed.
    typedef boost::shared_ptr<CGameStateRecord> RecordPtr;
    typedef std::map<std::string, RecordPtr> States;
    typedef std::map<std::string, States> Tags;

    // Loads the file; a missing or unreadable one leaves the state empty.
    explicit CGameState(const std::string& path);
    CGameState(const CGameState& other);
    CGameState& operator=(const CGameState& other);

    void AddState(const std::string& name, const std::string& value, const std::string& tag = DEFAULT_TAG_NAME);
    // Replaces the one value of a state; a state with several values is left alone and
    // reported.
    void SetState(const std::string& name, const std::string& value, const std::string& tag = DEFAULT_TAG_NAME);
    bool HasState(const std::string& name, const std::string& tag = DEFAULT_TAG_NAME) const;
    // A state that does not exist gives an empty record; nothing is added.
    CGameStateRecord& GetState(const std::string& name, const std::string& tag = DEFAULT_TAG_NAME);
    // The state's shared record, or a new empty one that belongs to no state.
    RecordPtr GetStateRecord(const std::string& name, const std::string& tag = DEFAULT_TAG_NAME) const;
    // Creates the tag, empty, when it does not exist.
    void RemoveState(const std::string& name, const std::string& tag = DEFAULT_TAG_NAME);
    // Removes the first equal value; a state left without values is removed.
    void RemoveStateValue(const std::string& name, const std::string& value,
                          const std::string& tag = DEFAULT_TAG_NAME);
    // "" clears every tag; otherwise the tag stays (or is created), empty.
    void Clear(const std::string& tag);

    const std::string& GetPath() const { return mPath; }
    const Tags& GetTags() const { return mTags; }

    // False when the file cannot be read or parsed; the state is then unchanged.
    bool Load(const std::string& path);
    // False when the file could not be written (the log says why); the file that was
    // there stays as it was.
    bool SaveAs(const std::string& path);
    bool WriteXml();
    // Who writes this state's file, when it belongs to more than itself: a player's state
    // goes out with the player's settings and the checksum its loader checks, however a
    // script saves it. A copy of the state has no writer; assignment keeps the target's.
    typedef boost::function<bool(const std::string& path)> FileWriter;
    void SetFileWriter(FileWriter writer) { mFileWriter = std::move(writer); }
    // Appends the "Data" subtree to the element.
    void SaveTo(XMLDocument::XMLElement& element) const;

private:
    void CopyFrom(const CGameState& other);

    Tags mTags;
    std::string mPath;
    CGameStateRecord mNoRecord;
    FileWriter mFileWriter;
};

}  // namespace Tarrock

typedef Tarrock::CGameState::CGameStateRecord CGameStateRecord;
