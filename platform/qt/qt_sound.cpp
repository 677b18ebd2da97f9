#include "platform/qt/qt_sound.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <cmath>

namespace quiln::platform {

// QSoundEffect decodes WAV itself and plays through QAudioSink; QMediaPlayer is avoided because
// its GStreamer back end crashes on machines that lack some GStreamer elements.
struct QtSound::Impl {
  QSoundEffect effect;
  Clock* clock = nullptr;

  void pause(int ms) {
    if (clock) {
      clock->sleep(std::chrono::milliseconds(ms));
      return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
};

QtSound::QtSound(Clock* clock) : d_(std::make_unique<Impl>()) { d_->clock = clock; }
QtSound::~QtSound() = default;

bool QtSound::playWav(const std::string& path, bool wait) {
  QString file = QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size()));
  if (!QFileInfo(file).isFile() || QMediaDevices::defaultAudioOutput().isNull()) return false;
  QSoundEffect& effect = d_->effect;
  // A new sound cuts the one still playing, as on the original platform.
  effect.stop();
  effect.setSource(QUrl::fromLocalFile(file));
  effect.play();
  if (!wait) return effect.status() != QSoundEffect::Error;
  QEventLoop loop;
  auto check = [&] {
    if (effect.status() == QSoundEffect::Error ||
        (effect.status() == QSoundEffect::Ready && !effect.isPlaying()))
      loop.quit();
  };
  QObject::connect(&effect, &QSoundEffect::statusChanged, &loop, check);
  QObject::connect(&effect, &QSoundEffect::playingChanged, &loop, check);
  // Never wait longer than a minute for a sound that does not report its end.
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  if (effect.status() != QSoundEffect::Error &&
      (effect.isPlaying() || effect.status() == QSoundEffect::Loading))
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  return effect.status() != QSoundEffect::Error;
}

void QtSound::tone(double hz, double ticks) {
  const int ms = static_cast<int>(std::lround(ticks * kTickSeconds * 1000.0));
  if (ms <= 0) return;
  QAudioDevice device = QMediaDevices::defaultAudioOutput();
  QAudioFormat format;
  format.setSampleRate(22050);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  if (device.isNull() || !device.isFormatSupported(format) || hz <= 0) {
    // No sound device: keep the timing so that what follows a tone still waits for it.
    d_->pause(ms);
    return;
  }
  const int samples = format.sampleRate() * ms / 1000;
  QByteArray pcm(samples * 2, Qt::Uninitialized);
  auto* out = reinterpret_cast<qint16*>(pcm.data());
  const double step = 2.0 * M_PI * hz / format.sampleRate();
  for (int i = 0; i < samples; ++i)
    out[i] = static_cast<qint16>(std::lround(std::sin(step * i) * 8000.0));
  QBuffer buffer(&pcm);
  buffer.open(QIODevice::ReadOnly);
  QAudioSink sink(device, format);
  sink.start(&buffer);
  d_->pause(ms);
  sink.stop();
}

}  // namespace quiln::platform
