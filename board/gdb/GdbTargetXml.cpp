/*
 * Holds the XML document that tells GDB which registers the target has, and looks it up by annex
 * name. RemoteTarget::transfer_features asks for it on each qXfer request and cuts the wanted
 * window out of it, so a long document reaches GDB in several replies. The register packets hand
 * GDB's numbers straight to the machine, so a changed regnum here would make GDB read and write
 * the wrong register.
 */
#include "gdb/GdbTargetXml.h"

namespace vb::gdb {
namespace {

// Register numbers are explicit and match vb::Reg, so "g" carries r0-r15, xpsr,
// msp, psp, primask and control in that order. The m-profile feature makes GDB
// unwind through exception frames; m-system gives it the banked stack pointers.
constexpr std::string_view kTargetXml = R"(<?xml version="1.0"?>
<!DOCTYPE target SYSTEM "gdb-target.dtd">
<target version="1.0">
  <architecture>arm</architecture>
  <feature name="org.gnu.gdb.arm.m-profile">
    <reg name="r0" bitsize="32" regnum="0" type="uint32" group="general"/>
    <reg name="r1" bitsize="32" regnum="1" type="uint32" group="general"/>
    <reg name="r2" bitsize="32" regnum="2" type="uint32" group="general"/>
    <reg name="r3" bitsize="32" regnum="3" type="uint32" group="general"/>
    <reg name="r4" bitsize="32" regnum="4" type="uint32" group="general"/>
    <reg name="r5" bitsize="32" regnum="5" type="uint32" group="general"/>
    <reg name="r6" bitsize="32" regnum="6" type="uint32" group="general"/>
    <reg name="r7" bitsize="32" regnum="7" type="uint32" group="general"/>
    <reg name="r8" bitsize="32" regnum="8" type="uint32" group="general"/>
    <reg name="r9" bitsize="32" regnum="9" type="uint32" group="general"/>
    <reg name="r10" bitsize="32" regnum="10" type="uint32" group="general"/>
    <reg name="r11" bitsize="32" regnum="11" type="uint32" group="general"/>
    <reg name="r12" bitsize="32" regnum="12" type="uint32" group="general"/>
    <reg name="sp" bitsize="32" regnum="13" type="data_ptr" group="general"/>
    <reg name="lr" bitsize="32" regnum="14" type="uint32" group="general"/>
    <reg name="pc" bitsize="32" regnum="15" type="code_ptr" group="general"/>
    <reg name="xpsr" bitsize="32" regnum="16" type="uint32" group="general"/>
  </feature>
  <feature name="org.gnu.gdb.arm.m-system">
    <reg name="msp" bitsize="32" regnum="17" type="data_ptr" group="system"/>
    <reg name="psp" bitsize="32" regnum="18" type="data_ptr" group="system"/>
  </feature>
  <feature name="org.vboard.arm.m0plus-system">
    <reg name="primask" bitsize="32" regnum="19" type="uint32" group="general"/>
    <reg name="control" bitsize="32" regnum="20" type="uint32" group="general"/>
  </feature>
</target>
)";

}  // namespace

// The view points at a constant that lives as long as the program, so callers may keep it or take
// substrings without copying. For "target.xml:0,100" the caller sends the first 0x100 = 256
// characters, marked "m" because more follows.
std::optional<std::string_view> target_description(std::string_view annex) {
  if (annex == "target.xml") return kTargetXml;
  // transfer_features turns this into "E00".
  return std::nullopt;
}

}  // namespace vb::gdb
