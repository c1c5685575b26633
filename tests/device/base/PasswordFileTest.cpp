/*
 * Loads XML password files into a PasswordHandler table and checks logins, rights, validation and
 * the lookups of PwdFileParser. Most cases paste a text together with userXml and fileXml, write
 * it to a temporary folder and read it into a table under a number. Logins and rights queries then
 * work on the entry of that number, so a successful read has to come first. Expected hashes come
 * from Python's hashlib, while cases that are not about hashing store short texts such as H and
 * hand them straight to loginUser. Refused files are recognised by an unchanged table and by the
 * log. The fixture's own table keeps cases apart; only the threaded case works on the process-wide
 * one.
 */
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "common/ClientLogHandler.h"
#include "common/XmlSafety.h"
#include "common/XmlTestEncodings.h"
#include "device/base/PasswordHandler.h"
#include "device/base/PwdFileParser.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace PasswordFileTest {
namespace {

using testsupport::TempDir;
using testsupport::writeFile;
using Table = PasswordHandler::Table;

using testsupport::LogCapture;

// The stored hash of a password, made by an independent implementation.
std::string pythonHash(const TempDir& dir, const std::string& password, const std::string& saltHex) {
  std::string out;
  // Password and salt go between single quotes without escaping, so callers must pass values free
  // of single quotes. fromhex also needs an even number of digits. The upper() matters because the
  // login compares hash texts with regard to case.
  const int rc = testsupport::runPython(
      dir, "-c \"import hashlib,sys; print(hashlib.pbkdf2_hmac('sha1', sys.argv[1].encode(), bytes.fromhex(sys.argv[2]), "
           "4096, 32).hex().upper())\" '" + password + "' '" + saltHex + "'",
      &out);
  // EXPECT rather than ASSERT, since the fatal form of gtest returns without a value and does not
  // compile in a function that returns a string. The caller's own comparison then fails as well.
  EXPECT_EQ(rc, 0) << out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Values are pasted in unescaped, so a name may itself carry markup. LimitsHoldInEveryEncoding
// relies on this to place entity references and nested elements inside a name.
std::string userXml(const std::string& active, const std::string& name, const std::string& hash,
                    const std::string& salt, const std::vector<std::string>& privileges) {
  std::string x = "<user><active>" + active + "</active><name>" + name + "</name><passwordHash>" + hash +
                  "</passwordHash><passwordSalt>" + salt + "</passwordSalt>";
  for (const auto& p : privileges) x += "<privilege>" + p + "</privilege>";
  return x + "</user>";
}

// The two free parts let a case put the root's own active element before or behind the users,
// whose active elements have the same name.
std::string fileXml(const std::string& before, const std::string& users, const std::string& after = "") {
  return "<?xml version=\"1.0\"?><qdng:PasswordProtection xmlns:qdng=\"urn:x\">" + before + users + after +
         "</qdng:PasswordProtection>";
}

// gtest builds a new fixture object for each test, so each one starts with an empty folder, an
// empty table and file number 1.
class PasswordFile : public ::testing::Test {
 protected:
  std::string write(const std::string& text) {
    // The counter gives each call a new name (PWFile_1.xml, PWFile_2.xml), so one test can write
    // several files first and read them afterwards.
    const std::string path = dir.file("PWFile_" + std::to_string(++files) + ".xml");
    writeFile(path, text);
    return path;
  }
  TempDir dir;
  Table table;
  int files = 0;
};

// Alice's hash is made with salt 00FF10 while the file says 00ff10. The login still has to
// succeed, because the salt counts as bytes and not as text.
TEST_F(PasswordFile, LoginsWithHashesFromAnIndependentImplementation) {
  const std::string adminHash = pythonHash(dir, "adm1n", "a1b2c3d4");
  const std::string aliceHash = pythonHash(dir, "wonder land", "00FF10");
  // 32 derived bytes make 64 hex digits. Stopping here keeps a failed Python run from showing up
  // as a string of login failures.
  ASSERT_EQ(adminHash.size(), 64u);
  // Alice lists rm_data twice plus a name that is no privilege, and the set expected below holds
  // just two rights. Bob shares her hash and salt, so only his active flag can be what refuses
  // him.
  const std::string path = write(fileXml(
      "<active>true</active><adminPasswordHash>" + adminHash + "</adminPasswordHash><adminPasswordSalt>a1b2c3d4</adminPasswordSalt>",
      userXml("true", "alice", aliceHash, "00ff10", {"rm_data", "set_time", "rm_data", "unknown"}) +
          userXml("false", "bob", aliceHash, "00ff10", {"update_fw"})));
  ASSERT_TRUE(PasswordHandler::readPasswordFile(table, 7, path));
  EXPECT_TRUE(PasswordHandler::isPasswordProtectionActive(table, 7));
  // With the protection on and nobody logged in, there are no rights at all.
  EXPECT_TRUE(PasswordHandler::getUserRights(table, 7).empty());

  EXPECT_FALSE(PasswordHandler::verifyLogin(table, 7, "alice", "wrong"));
  EXPECT_FALSE(PasswordHandler::verifyLogin(table, 7, "bob", "wonder land"));  // disabled
  EXPECT_TRUE(PasswordHandler::verifyLogin(table, 7, "alice", "wonder land"));
  EXPECT_EQ(PasswordHandler::getUserRights(table, 7), (std::set<PwdPrivilegesFuncId>{PWD_RM_DATA, PWD_SET_TIME}));
  // A hash in lower case never matches.
  std::string lower = aliceHash;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // loginUser takes the finished hash text, whereas verifyLogin takes the plain password and needs
  // the stored salt to hash it first.
  EXPECT_FALSE(PasswordHandler::loginUser(table, 7, "alice", lower));

  EXPECT_TRUE(PasswordHandler::verifyLogin(table, 7, "admin", "adm1n"));
  // The file lists no privileges for admin; the login alone brings all eight, as many as a table
  // with the protection off reports.
  EXPECT_EQ(PasswordHandler::getUserRights(table, 7).size(), 8u);
  // Reading the file again keeps the login.
  ASSERT_TRUE(PasswordHandler::readPasswordFile(table, 7, path));
  EXPECT_EQ(table.at(7).loggedInUser, "admin");
  EXPECT_FALSE(PasswordHandler::verifyLogin(table, 8, "admin", "adm1n"));  // no such logger
}

TEST_F(PasswordFile, OddSaltLengthReadsTheLastDigitAsOneByte) {
  // Salt abc is read as the bytes ab and 0c, hence the same hash as for ab0c. The reference gets
  // the even form because fromhex rejects an odd number of digits.
  EXPECT_EQ(PasswordHandler::passwordHashText("pw", "abc"), pythonHash(dir, "pw", "ab0c"));
  // Without a salt the result is an empty text, not the hash of the bare password.
  EXPECT_EQ(PasswordHandler::passwordHashText("pw", ""), "");
}

// The flag is on only if the root's own active element holds exactly the text true. A user's flag,
// a capital letter or a leading blank must not switch it on, and a missing element means off.
TEST_F(PasswordFile, ProtectionFlagIsTheRootsOwnActiveElement) {
  struct Case {
    const char* name;
    std::string text;
    bool active;
  } cases[] = {
      {"after the users", fileXml("", userXml("true", "u", "H", "00", {}), "<active>false</active>"), false},
      {"after the users, on", fileXml("", userXml("false", "u", "H", "00", {}), "<active>true</active>"), true},
      {"missing, a user active", fileXml("", userXml("true", "u", "H", "00", {})), false},
      {"letter case", fileXml("<active>True</active>", ""), false},
      {"blanks", fileXml("<active> true</active>", ""), false},
      {"another root", "<other><active>true</active></other>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases go into entry 1, so a flag left over from the file before would show: the second
    // case turns it on, and the third, which lacks the element, has to find it off again.
    ASSERT_TRUE(PasswordHandler::readPasswordFile(table, 1, write(c.text)));
    EXPECT_EQ(PasswordHandler::isPasswordProtectionActive(table, 1), c.active);
  }
  // With the protection off every right is there, whoever is logged in, and admin cannot log in.
  ASSERT_TRUE(PasswordHandler::readPasswordFile(
      table, 2, write(fileXml("<active>false</active><adminPasswordHash>H</adminPasswordHash>",
                              userXml("true", "u", "H", "00", {})))));
  EXPECT_EQ(PasswordHandler::getUserRights(table, 2).size(), 8u);
  // The text given equals the stored adminPasswordHash, so a mismatch cannot explain the refusal.
  // User u gets in with the same text.
  EXPECT_FALSE(PasswordHandler::loginUser(table, 2, "admin", "H"));
  EXPECT_TRUE(PasswordHandler::loginUser(table, 2, "u", "H"));
}

// For a repeated name the salt comes from the first entry in the file, even a disabled one: 11,
// not 22. The login passes over that entry, matches H2 in the active one and takes its rights from
// there.
TEST_F(PasswordFile, SameNamedUsers) {
  ASSERT_TRUE(PasswordHandler::readPasswordFile(
      table, 3, write(fileXml("<active>true</active>", userXml("false", "u", "H1", "11", {"set_time"}) +
                                                           userXml("true", "u", "H2", "22", {"update_fw"})))));
  EXPECT_EQ(PasswordHandler::getPasswordSalt(table, 3, "u"), "11");
  EXPECT_TRUE(PasswordHandler::loginUser(table, 3, "u", "H2"));
  EXPECT_EQ(PasswordHandler::getUserRights(table, 3), std::set<PwdPrivilegesFuncId>{PWD_UPDATE_FW});
}

// Unreadable or hostile files are logged and leave the table as it was.
TEST_F(PasswordFile, UnreadableFilesLeaveTheTableUnchanged) {
  // The entry starts with the protection on, while the three complete documents without a DOCTYPE
  // below say off. A refused file that still got through would therefore flip the flag.
  ASSERT_TRUE(PasswordHandler::readPasswordFile(table, 4, write(fileXml("<active>true</active>", ""))));
  // Target of the external entity further down. Had the parser resolved it, the word SECRET could
  // turn up in a log line, which the last loop rules out.
  writeFile(dir.path() / "secret.txt", "SECRET");
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<a>";
  for (int i = 0; i < 300; ++i) deep += "</a>";
  // In order: no file, a folder, an unclosed user element, an external entity, 300 nested levels,
  // and blanks that alone use up the size limit, so that the markup around them exceeds it.
  const std::string paths[] = {
      dir.file("missing.xml"),
      dir.str(),
      write(fileXml("<active>false</active>", "<user>")),
      write("<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + dir.str() + "/secret.txt\">]><qdng:PasswordProtection>"
            "<active>&e;</active></qdng:PasswordProtection>"),
      write(fileXml("<active>false</active>", deep)),
      write(fileXml("<active>false</active>", std::string(XmlSafety::kMaxPasswordFileBytes, ' '))),
  };
  // Capturing starts after the good read, so the lines counted below belong to the refused files.
  LogCapture log;
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(PasswordHandler::readPasswordFile(table, 4, path));
    EXPECT_TRUE(PasswordHandler::isPasswordProtectionActive(table, 4));
  }
  const auto lines = log.take();
  EXPECT_GE(lines.size(), std::size(paths));
  for (const auto& line : lines) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

// A file the logger or an uploader wrote in UTF-16 or EBCDIC hides its markup from any scan of
// its bytes; the parser sees the DOCTYPE and the nesting all the same, and refuses them. A file
// within the limits reads the same in every encoding.
TEST_F(PasswordFile, LimitsHoldInEveryEncoding) {
  // Expects a declaration in the text. Without one, find gives npos, npos + 2 wraps around to 1,
  // and the first character would be lost.
  const auto withoutDeclaration = [](const std::string& text) { return text.substr(text.find("?>") + 2); };
  std::string references;
  // 900 references to an entity of 1000 characters: a file of a few kilobytes whose name would
  // expand to 900000 characters.
  for (int i = 0; i < 900; ++i) references += "&e;";
  const std::string entity =
      "<!DOCTYPE qdng:PasswordProtection [<!ENTITY e \"" + std::string(1000, 'x') + "\">]>" +
      withoutDeclaration(fileXml("<active>true</active>", userXml("true", references, "H", "00", {})));
  // Nesting in 980 kilobytes (half the levels in UTF-16), inside a user's name: the text of an
  // element is gathered by a recursive walk of its subtree.
  const auto nestedFile = [&](int levels) {
    std::string deep;
    for (int i = 0; i < levels; ++i) deep += "<a>";
    for (int i = 0; i < levels; ++i) deep += "</a>";
    return withoutDeclaration(fileXml("<active>false</active>", userXml("true", deep, "H", "00", {})));
  };
  // One level costs 7 characters, 3 to open and 4 to close, so 140000 levels make 980000 bytes. In
  // UTF-16 70000 levels take the same space. Both fit the size limit, which leaves the depth as
  // the reason for refusal.
  const std::string nested = nestedFile(140000);
  const std::string nestedWide = nestedFile(70000);
  // Nesting up to the limit, and more empty elements than levels, which nest nothing.
  std::string limit;
  // Counting starts at 2 because the root is the first level, so kMaxDepth - 2 elements nest below
  // it; a limit of 10 would give eight.
  for (unsigned i = 2; i < XmlSafety::kMaxDepth; ++i) limit += "<a>";
  for (unsigned i = 2; i < XmlSafety::kMaxDepth; ++i) limit += "</a>";
  for (unsigned i = 0; i < 2 * XmlSafety::kMaxDepth; ++i) limit += "<e/>";
  const std::string good =
      withoutDeclaration(fileXml("<active>true</active>", userXml("true", "u", "H", "00", {"set_time"}), limit));
  struct Case {
    const char* what;
    // A reference, as the nested texts are close to a megabyte and the table is rebuilt for each
    // encoding. The strings it points to live until the test ends.
    const std::string& text;
    std::string refusal;  // empty: read
  };
  for (xmltest::Encoding encoding : xmltest::kEveryEncoding) {
    const bool wide = encoding == xmltest::Encoding::Utf16LittleWithBom || encoding == xmltest::Encoding::Utf16Big;
    const Case cases[] = {
        {"internal entity", entity, XmlSafety::kDoctypeRefused},
        {"nested deep", wide ? nestedWide : nested, XmlSafety::depthRefused()},
        {"nested to the limit", good, ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(xmltest::encodingLabel(encoding)) + ": " + c.what);
      const std::string bytes = xmltest::encodeDocument(c.text, encoding);
      ASSERT_LE(bytes.size(), XmlSafety::kMaxPasswordFileBytes);
      // A new table for each case, so that an empty one proves a refused file added no entry.
      Table local;
      LogCapture log;
      EXPECT_EQ(PasswordHandler::validatePasswordFileText(bytes), c.refusal.empty());
      EXPECT_EQ(PasswordHandler::readPasswordFile(local, 5, write(bytes)), c.refusal.empty());
      if (c.refusal.empty()) {
        const auto read = local.find(5);
        EXPECT_NE(read, local.end());
        // Goes on with the next case, where a fatal assertion would drop the remaining encodings.
        if (read == local.end()) continue;
        ASSERT_EQ(read->second.users.size(), 1u);
        EXPECT_EQ(read->second.users[0].name, "u");
        EXPECT_TRUE(read->second.protectionActive);
      } else {
        EXPECT_TRUE(local.empty());
        // Comparing the exact text makes sure the document was refused for the intended limit and
        // not, say, because its encoding could not be read.
        EXPECT_EQ(PwdFileParser(bytes, "mem").getError(), c.refusal);
      }
    }
  }
}

TEST_F(PasswordFile, ValidationGoesToTheLogNotTheConsole) {
  LogCapture log;
  // gtest allows one capture of stdout at a time, and it lasts until GetCapturedStdout, so all
  // validations have to stand between the two calls.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(PasswordHandler::validatePasswordFileText(fileXml("<active>true</active>", "")));
  EXPECT_FALSE(PasswordHandler::validatePasswordFileText("<a><b></a>"));
  EXPECT_FALSE(PasswordHandler::validatePasswordFileText("<!DOCTYPE a><a/>"));
  EXPECT_FALSE(PasswordHandler::validatePasswordFileText(""));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  const auto lines = log.take();
  bool fatalLine = false, errorsLine = false;
  for (const auto& line : lines) {
    // Both parts must be on the same line. The flags gather over all lines, so it does not matter
    // which of the refused texts produced them.
    fatalLine |= line.find("XmlDomErrorHandler::fatalError") != std::string::npos &&
                 line.find("Fatal parsing error at line 1") != std::string::npos;
    errorsLine |= line.find("errors: 1") != std::string::npos;
  }
  EXPECT_TRUE(fatalLine);
  EXPECT_TRUE(errorsLine);
}

TEST_F(PasswordFile, DocumentOrderLookups) {
  PwdFileParser file(fileXml("<active>x</active>", userXml("true", "a", "H", "00", {"p1", "p2"}) +
                                                       "<user a=\"v\"><name>b</name></user>"),
                     "mem");
  ASSERT_TRUE(file.isParsed());
  EXPECT_EQ(file.getElementCount("user"), 2u);
  EXPECT_EQ(file.getChildCount("user", 0, "privilege"), 2u);
  EXPECT_EQ(file.getChildText("user", 0, "privilege", 1), "p2");
  // The index counts all descendants in document order, not direct children: the names belong to
  // the users, yet number 0 below the root is a and number 1 is b.
  EXPECT_EQ(file.getChildText("qdng:PasswordProtection", 0, "name", 1), "b");
  // An index past the end gives an empty text, as does a missing attribute below. Callers cannot
  // tell either from an element that is present but empty.
  EXPECT_EQ(file.getChildText("user", 5, "name", 0), "");
  EXPECT_EQ(file.getAttribute("user", 1, "a"), "v");
  EXPECT_EQ(file.getAttribute("user", 0, "a"), "");
}

// Members of a cluster read their files and log in at the same time.
TEST_F(PasswordFile, ConcurrentReadsAndLogins) {
  const std::string path = write(fileXml("<active>true</active>", userXml("true", "u", "H", "00", {"set_time"})));
  std::vector<std::thread> threads;
  // Each thread keeps to its own entry, 100 to 103, so the end state is known although the table
  // is shared. n is captured by value because the loop goes on changing it while the threads run.
  for (uint64_t n = 0; n < 4; ++n)
    threads.emplace_back([&, n] {
      for (int i = 0; i < 10; ++i) {
        // The first round adds an entry to the shared table while other threads look theirs up or
        // copy the whole table.
        PasswordHandler::readPasswordFile(PasswordHandler::passwordFiles(), 100 + n, path);
        PasswordHandler::loginUser(PasswordHandler::passwordFiles(), 100 + n, "u", "H");
        (void)PasswordHandler::copyPasswordFiles();
      }
    });
  for (auto& t : threads) t.join();
  const Table copy = PasswordHandler::copyPasswordFiles();
  // at() throws for an entry that got lost. The user is still logged in because later reads of the
  // file keep the login.
  for (uint64_t n = 0; n < 4; ++n) EXPECT_EQ(copy.at(100 + n).loggedInUser, "u");
}

}  // namespace
}  // namespace PasswordFileTest
