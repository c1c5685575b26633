#pragma once

#include <xercesc/sax/HandlerBase.hpp>

// Error handler of the password file's DOM parser: a fatal error goes to the client log with
// its line number (never to a console stream), and is counted. Warnings and errors are ignored.
class XmlDomErrorHandler : public xercesc::HandlerBase {
 public:
  void fatalError(const xercesc::SAXParseException& exc) override;
  unsigned getFatalErrorCount() const { return fatalErrors_; }

 private:
  unsigned fatalErrors_ = 0;
};
