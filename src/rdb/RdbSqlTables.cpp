// The four table bindings of the reference database.

#include "messages/system/NgEventTypes.h"
#include "rdb/RdbSqlEventTbl.h"
#include "rdb/RdbSqlTraceBlockTbl.h"
#include "rdb/RdbSqlTraceSummaryTbl.h"
#include "rdb/RdbSqlVersionTbl.h"

namespace {

// True when columns introduced by `since` belong to a file of `version` (empty: newest).
bool hasColumnsOf(const std::string& version, const char* since) {
  // Compares the versions as numbers, not as strings. A "1.2.0" file thus has the columns since
  // "1.0.5", "1.1.0" and "1.2.0", but not those since "1.4.0".
  return version.empty() || SqlTblBase::versionToNumber(version) >= SqlTblBase::versionToNumber(since);
}

// The per-bus texts that every version has, in table order.
template <typename Record, typename Adder>
void addCommonBusColumns(Record& r, Adder add) {
  // The order of these calls is the column order. The adder is a template parameter because block
  // records hold RdbText fields and summary records std::string, so each caller supplies the
  // matching column kind.
  add("CAN_CANextData", &r.CAN_CANextData);
  add("MOST25Data", &r.MOST25Data);
  add("SerialData", &r.SerialData);
  add("EthernetData", &r.EthernetData);
  add("FlexRayData", &r.FlexRayData);
  add("LINData", &r.LINData);
  add("ApixData", &r.ApixData);
  add("MOST150Data", &r.MOST150Data);
  add("CameraData", &r.CameraData);
  add("AnalogData", &r.AnalogData);
  add("GpioData", &r.GpioData);
  add("AudioData", &r.AudioData);
  add("CCPXCPData", &r.CCPXCPData);
  add("DiagData", &r.DiagData);
  add("GPSData", &r.GPSData);
}

// The per-bus texts added by later versions.
template <typename Record, typename Adder>
void addVersionedBusColumns(Record& r, const std::string& version, Adder add) {
  // Oldest additions come first, so a newer version only appends to this group and leaves the
  // positions of the earlier bus columns alone.
  if (hasColumnsOf(version, "1.0.5")) add("ECLData", &r.ECLData);
  if (hasColumnsOf(version, "1.1.0")) {
    add("CLASSData", &r.CLASSData);
    add("ComplexFilterData", &r.ComplexFilterData);
  }
  if (hasColumnsOf(version, "1.2.0")) add("TTYData", &r.TTYData);
  if (hasColumnsOf(version, "1.4.0")) add("MIIData", &r.MIIData);
}

}  // namespace

RdbSqlTraceBlockTbl::RdbSqlTraceBlockTbl(const std::string& version) : SqlTbl("TraceBlockTbl") {
  defineColumns(version);
}

void RdbSqlTraceBlockTbl::defineColumns(const std::string& version) {
  // The first definition stays: once columns exist, a call with another version changes nothing. A
  // different layout needs a new object.
  if (!getColumns().empty()) return;
  RdbTraceBlock& r = entry_;
  // The 14 columns from here to CfgBackupFile take positions 0 to 13 in every version. Their order
  // has to agree with ColumnId_t in the header.
  addColumn("TraceEntryId", SQL_KEY, KIND_UINT64, &r.TraceEntryId);
  addColumn("DataBaseEntryId", SQL_INTEGER, KIND_UINT64, &r.DataBaseEntryId);
  addColumn("LoggerModuleName", SQL_VARCHAR, KIND_SHARED_TEXT, &r.LoggerModuleName);
  addColumn("FilePath", SQL_VARCHAR, KIND_SHARED_TEXT, &r.FilePath);
  addColumn("FileName", SQL_VARCHAR, KIND_TEXT, &r.FileName);
  addColumn("DataFileSize", SQL_INTEGER, KIND_UINT64, &r.DataFileSize);
  addColumn("DataSize", SQL_INTEGER, KIND_UINT64, &r.DataSize);
  addColumn("DataStartTimeUTC", SQL_INTEGER, KIND_UINT64, &r.DataStartTimeUTC);
  addColumn("DataEndTimeUTC", SQL_INTEGER, KIND_UINT64, &r.DataEndTimeUTC);
  addColumn("DataStartGPS", SQL_VARCHAR, KIND_SHARED_TEXT, &r.DataStartGPS);
  addColumn("DataEndGPS", SQL_VARCHAR, KIND_SHARED_TEXT, &r.DataEndGPS);
  addColumn("BlockNumber", SQL_INTEGER, KIND_UINT64, &r.BlockNumber);
  addColumn("TimeZone", SQL_VARCHAR, KIND_SHARED_TEXT, &r.TimeZone);
  addColumn("CfgBackupFile", SQL_VARCHAR, KIND_SHARED_TEXT, &r.CfgBackupFile);
  // Each bus text of a block is an RdbText, hence the shared-text kind; the summary table passes
  // the same names with KIND_TEXT.
  auto add = [this](const char* name, RdbText* field) { addColumn(name, SQL_VARCHAR, KIND_SHARED_TEXT, field); };
  addCommonBusColumns(r, add);
  addVersionedBusColumns(r, version, add);
  // Added after the versioned columns, so its position moves with the version. The newest layout
  // has 14 + 15 + 5 columns before it, which puts it at 34, the value of ColumnId_t::Comment. For
  // "1.1.0" only three versioned columns precede it, and it sits at 32.
  addColumn("Comment", SQL_VARCHAR, KIND_SHARED_TEXT, &r.Comment);
}

RdbSqlTraceSummaryTbl::RdbSqlTraceSummaryTbl(const std::string& version) : SqlTbl("TraceSummaryTbl") {
  defineColumns(version);
}

void RdbSqlTraceSummaryTbl::defineColumns(const std::string& version) {
  // As with the blocks, the layout is fixed by the first call that adds columns.
  if (!getColumns().empty()) return;
  RdbTraceSummary& r = entry_;
  addColumn("EntryId", SQL_KEY, KIND_UINT64, &r.EntryId);
  addColumn("DataBaseEntryId", SQL_INTEGER, KIND_UINT64, &r.DataBaseEntryId);
  addColumn("StartUpDbIdLink", SQL_INTEGER, KIND_UINT64, &r.StartUpDbIdLink);
  // Valid is a signed field of the same width; the column reads and writes it as unsigned.
  addColumn("Valid", SQL_INTEGER, KIND_UINT32, &r.Valid);
  addColumn("AllDataFileSize", SQL_INTEGER, KIND_UINT64, &r.AllDataFileSize);
  addColumn("AllDataSize", SQL_INTEGER, KIND_UINT64, &r.AllDataSize);
  // Summary fields are plain strings, so the helpers get an adder with KIND_TEXT. Passing them to
  // the block table's adder would not compile, as a pointer to std::string is no pointer to
  // RdbText.
  auto add = [this](const char* name, std::string* field) { addColumn(name, SQL_VARCHAR, KIND_TEXT, field); };
  addCommonBusColumns(r, add);
  addVersionedBusColumns(r, version, add);
}

RdbSqlEventTbl::RdbSqlEventTbl(const std::string& version) : SqlTbl("EventTbl") { defineColumns(version); }

// The version is ignored: the event table has the same eight columns in each layout.
void RdbSqlEventTbl::defineColumns(const std::string& /*version*/) {
  if (!getColumns().empty()) return;
  RdbEvent& r = entry_;
  addColumn("EventEntryId", SQL_KEY, KIND_UINT64, &r.EventEntryId);
  addColumn("DataBaseEntryId", SQL_INTEGER, KIND_UINT64, &r.DataBaseEntryId);
  // The custom kind sends this field through the two methods below, which cast the untyped pointer
  // back to eventid_t. Any other field type under this kind would be read and written wrongly.
  addColumn("Type", SQL_VARCHAR, KIND_EVENT_TYPE, &r.Type);
  addColumn("EventTimeUTC", SQL_INTEGER, KIND_UINT64, &r.EventTimeUTC);
  addColumn("EventTimeZone", SQL_VARCHAR, KIND_TEXT, &r.EventTimeZone);
  addColumn("GPSPos", SQL_VARCHAR, KIND_TEXT, &r.GPSPos);
  addColumn("TypeIndex", SQL_INTEGER, KIND_UINT16, &r.TypeIndex);
  addColumn("Comment", SQL_VARCHAR, KIND_TEXT, &r.Comment);
}

void RdbSqlEventTbl::writeCustomValue(std::ostream& os, int32_t kind, const void* field) const {
  if (kind == KIND_EVENT_TYPE) {
    printNgEventType(os, *static_cast<const eventid_t*>(field));
  } else {
    // A kind this table does not know still yields a text, so the output keeps a value in that
    // place.
    os << "n/a";
  }
}

void RdbSqlEventTbl::readCustomValue(int32_t kind, const char* text, void* field) {
  // With a null text the field keeps what it held before. Because entry_ is one record used again,
  // that can be the type of an earlier row unless entry_ is reset in between.
  if (kind != KIND_EVENT_TYPE || text == nullptr) return;
  *static_cast<eventid_t*>(field) = static_cast<eventid_t>(ngEventTypeFromName(text));
}

RdbSqlVersionTbl::RdbSqlVersionTbl(const std::string& version) : SqlTbl("VersionTbl") { defineColumns(version); }

// Independent of the version too; three columns describe one component and its version.
void RdbSqlVersionTbl::defineColumns(const std::string& /*version*/) {
  if (!getColumns().empty()) return;
  RdbVersion& r = entry_;
  // The key is bound as a 16-bit number here, while the keys of the other three tables are 64-bit.
  addColumn("VersionEntryId", SQL_KEY, KIND_UINT16, &r.VersionEntryId);
  addColumn("Component", SQL_VARCHAR, KIND_TEXT, &r.Component);
  addColumn("Version", SQL_VARCHAR, KIND_TEXT, &r.Version);
}
