#include "platform/serial/qt_serial_port.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QtSerialPort/QSerialPort>

#include "platform/serial/serial_mode.h"

namespace quiln::platform {

namespace {

// Unix98 pseudo-terminal slaves (majors 136-143): the driver keeps 8 data bits and no parity.
bool isPseudoTerminal(int fd) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 &&
         major(st.st_rdev) <= 143;
}

}  // namespace

QtSerialPort::QtSerialPort(std::array<std::string, 4> devices) : devices_(std::move(devices)) {}

QtSerialPort::~QtSerialPort() { close(); }

void QtSerialPort::noteError() {
  if (!port_ || port_->error() == QSerialPort::NoError) return;
  errors_ |= 1 << static_cast<int>(port_->error());
  lastError_ = port_->errorString().toStdString();
  // A device that went away (an adapter pulled out) cannot be read again: let the next open try.
  if (port_->error() == QSerialPort::ResourceError && port_->isOpen()) port_->close();
  port_->clearError();
}

bool QtSerialPort::open(int port, int inQueue, int /*outQueue: Qt's write buffer grows*/) {
  close();
  lastError_.clear();
  device_ = comDevice(port, devices_);
  if (device_.empty()) {
    lastError_ = "no such port COM" + std::to_string(port);
    return false;
  }
  port_ = std::make_unique<QSerialPort>();
  port_->setPortName(QString::fromStdString(device_));
  if (!port_->open(QIODevice::ReadWrite)) {
    noteError();
    port_.reset();
    return false;
  }
  port_->setReadBufferSize(inQueue > 0 ? inQueue : 0);
  port_->setDataTerminalReady(true);
  // Bytes from before this open belong to nobody: a port opened afresh starts empty.
  port_->clear(QSerialPort::Input);
  return true;
}

bool QtSerialPort::setMode(std::string_view mode) {
  auto m = parseSerialMode(mode);
  if (!m || !isOpen()) return false;
  using P = QSerialPort;
  const P::Parity parity = m->parity == 'E'   ? P::EvenParity
                           : m->parity == 'O' ? P::OddParity
                           : m->parity == 'M' ? P::MarkParity
                           : m->parity == 'S' ? P::SpaceParity
                                              : P::NoParity;
  const P::StopBits stop = m->stopBits == 2 ? P::TwoStop : m->stopBits == 15 ? P::OneAndHalfStop : P::OneStop;
  bool ok = port_->setBaudRate(m->baud) && port_->setStopBits(stop) && port_->setFlowControl(P::NoFlowControl);
  // A pseudo-terminal (the simulator) carries bytes, not line signals: the parity and data bits it
  // cannot hold are not a refusal there.
  const bool pty = isPseudoTerminal(static_cast<int>(port_->handle()));
  if (!port_->setParity(parity) && !pty) ok = false;
  if (!port_->setDataBits(static_cast<P::DataBits>(m->dataBits)) && !pty) ok = false;
  if (pty) port_->clearError();
  noteError();
  return ok;
}

std::string QtSerialPort::read() {
  if (!isOpen()) return {};
  port_->waitForReadyRead(0);
  const QByteArray bytes = port_->readAll();
  noteError();
  return bytes.toStdString();
}

int QtSerialPort::write(std::string_view bytes) {
  if (!isOpen()) return -1;
  const qint64 n = port_->write(bytes.data(), static_cast<qint64>(bytes.size()));
  while (n > 0 && port_->bytesToWrite() > 0 && port_->waitForBytesWritten(2000)) {
  }
  noteError();
  return n < 0 || (port_ && port_->bytesToWrite() > 0) ? -1 : static_cast<int>(n);
}

int QtSerialPort::takeErrors() {
  noteError();
  const int e = errors_;
  errors_ = 0;
  return e;
}

void QtSerialPort::close() {
  if (port_) {
    port_->close();
    port_.reset();
  }
}

bool QtSerialPort::isOpen() const { return port_ && port_->isOpen(); }

}  // namespace quiln::platform
