/*
 * Maps each field of one QLXTblEntry to a column of the cluster table and converts signed 32-bit
 * values to and from SQL text. The constructor calls defineColumns, which registers columns with
 * the addresses of fields in the shared entry_. The two custom-value methods then work through
 * such untyped field pointers, so a column's kind must match the type of its field.
 */
#include "rdb/QLXSqlTblUtil.h"

#include <charconv>
#include <cstring>

QLXSqlTblUtil::QLXSqlTblUtil(const std::string& version) : SqlTbl("QLXTbl") { defineColumns(version); }

void QLXSqlTblUtil::defineColumns(const std::string& version) {
  QLXTblEntry& r = entry_;
  // This guard covers the thirteen columns that do not depend on the version; the two versioned
  // ones below are tested one by one.
  if (getColumns().empty()) {
    addColumn("Mainboardnumber", SQL_INTEGER, KIND_INT32, &r.Mainboardnumber);
    addColumn("Name", SQL_VARCHAR, KIND_TEXT, &r.Name);
    addColumn("IP", SQL_VARCHAR, KIND_TEXT, &r.IP);
    addColumn("CANOffset", SQL_INTEGER, KIND_INT32, &r.CANOffset);
    addColumn("SerialOffset", SQL_INTEGER, KIND_INT32, &r.SerialOffset);
    addColumn("EthernetOffset", SQL_INTEGER, KIND_INT32, &r.EthernetOffset);
    addColumn("EthernetFPGAEOffset", SQL_INTEGER, KIND_INT32, &r.EthernetFPGAEOffset);
    addColumn("FlexRayOffset", SQL_INTEGER, KIND_INT32, &r.FlexRayOffset);
    addColumn("LINOffset", SQL_INTEGER, KIND_INT32, &r.LINOffset);
    addColumn("CameraOffset", SQL_INTEGER, KIND_INT32, &r.CameraOffset);
    addColumn("AnalogOffset", SQL_INTEGER, KIND_INT32, &r.AnalogOffset);
    addColumn("GpioOffset", SQL_INTEGER, KIND_INT32, &r.GpioOffset);
    addColumn("CCPXCPOffset", SQL_INTEGER, KIND_INT32, &r.CCPXCPOffset);
  }
  auto has = [&version](const char* since) {
    return version.empty() || versionToNumber(version) >= versionToNumber(since);
  };
  auto present = [this](const char* name) {
    for (const column_t& c : getColumns())
      if (c.name == name) return true;
    return false;
  };
  // Testing by name lets a later call extend the table: after "1.3.0", a call with "1.4.0" adds
  // just MIIOffset.
  if (has("1.3.0") && !present("TTYOffset")) addColumn("TTYOffset", SQL_INTEGER, KIND_INT32, &r.TTYOffset);
  if (has("1.4.0") && !present("MIIOffset")) addColumn("MIIOffset", SQL_INTEGER, KIND_INT32, &r.MIIOffset);
}

void QLXSqlTblUtil::writeCustomValue(std::ostream& os, int32_t kind, const void* field) const {
  if (kind == KIND_INT32) {
    os << *static_cast<const int32_t*>(field);
  } else {
    SqlTblBase::writeCustomValue(os, kind, field);
  }
}

void QLXSqlTblUtil::readCustomValue(int32_t kind, const char* text, void* field) {
  // Other kinds leave the field untouched, whereas a null text of this kind stores 0.
  if (kind != KIND_INT32) return;
  // A value that is no number reads as 0, as an integer column of the other tables does.
  int32_t value = 0;
  if (text != nullptr) {
    const char* end = text + std::strlen(text);
    // Parsing stops at the first non-digit, so "12ab" gives 12; "", "+5" and 3000000000 (out of
    // range) give 0.
    if (std::from_chars(text, end, value).ec != std::errc()) value = 0;
  }
  *static_cast<int32_t*>(field) = value;
}
