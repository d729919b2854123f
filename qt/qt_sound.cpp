// Sound output: the image is parsed by the platform's bounds-checked
// RIFF/PCM reader, its samples copied, and fed to one QAudioSink (a new
// sound replaces the one playing, as the desktop's own player does).
#include "qt/qt_sound.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QByteArray>
#include <QEventLoop>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <cstring>
#include <memory>

#include "platform/backend.h"
#include "platform/wav_reader.h"

namespace {

// Reads the samples once, or round and round for a looped sound.
class SampleDevice : public QIODevice {
 public:
  // A non-looped device ends after one pass over the samples, while a looped one has no end of its
  // own and plays until QtStopSounds() stops the sink.
  SampleDevice(QByteArray samples, bool loop) : samples_(std::move(samples)), loop_(loop) {}
  bool isSequential() const override { return true; }
  // A looped device reports a constant 1 << 20 (1048576) bytes, so its reader never sees it run
  // dry. Otherwise the answer is what is left after position_, plus whatever QIODevice itself has
  // buffered.
  qint64 bytesAvailable() const override {
    return loop_ ? (1 << 20) : samples_.size() - position_ + QIODevice::bytesAvailable();
  }

 protected:
  // Fills the request in chunks that end at the end of the samples. With 10 looped bytes and max
  // 25 it copies 10, 10 and 5, leaving position_ at 5; without the loop it returns 10, and 0 from
  // then on.
  qint64 readData(char* data, qint64 max) override {
    qint64 done = 0;
    // The isEmpty() test matters for a loop: with no samples each round would copy 0 bytes and the
    // while would not end.
    while (done < max && !samples_.isEmpty()) {
      if (position_ >= samples_.size()) {
        if (!loop_) break;
        position_ = 0;
      }
      qint64 n = std::min<qint64>(max - done, samples_.size() - position_);
      std::memcpy(data + done, samples_.constData() + position_, static_cast<size_t>(n));
      position_ += n;
      done += n;
    }
    return done;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray samples_;
  bool loop_;
  qint64 position_ = 0;
};

std::unique_ptr<QAudioSink> sink;
std::unique_ptr<SampleDevice> device;

QByteArray SamplesFor(const uint8_t* data, const WavPcmInfo& info, QAudioFormat* format) {
  format->setSampleRate(info.sample_rate);
  format->setChannelCount(info.channels);
  const char* begin = reinterpret_cast<const char*>(data + info.data_offset);
  if (info.is_float) {
    format->setSampleFormat(QAudioFormat::Float);
    return QByteArray(begin, static_cast<qsizetype>(info.data_size));
  }
  switch (info.bits_per_sample) {
    case 8:
      format->setSampleFormat(QAudioFormat::UInt8);
      return QByteArray(begin, static_cast<qsizetype>(info.data_size));
    case 16:
      format->setSampleFormat(QAudioFormat::Int16);
      return QByteArray(begin, static_cast<qsizetype>(info.data_size));
    case 24: {
      // No device takes packed 24-bit samples: widen them to 32 bits.
      format->setSampleFormat(QAudioFormat::Int32);
      // Each little-endian 3-byte sample goes to the upper three bytes of its 32-bit slot and the
      // lowest stays 0, so the sign survives: 56 34 12 becomes 00 56 34 12, or 0x12345600. The
      // division drops an incomplete sample at the end.
      size_t count = info.data_size / 3;
      QByteArray out(static_cast<qsizetype>(count * 4), 0);
      const uint8_t* in = data + info.data_offset;
      for (size_t i = 0; i < count; ++i) {
        out[static_cast<qsizetype>(4 * i + 1)] = static_cast<char>(in[3 * i]);
        out[static_cast<qsizetype>(4 * i + 2)] = static_cast<char>(in[3 * i + 1]);
        out[static_cast<qsizetype>(4 * i + 3)] = static_cast<char>(in[3 * i + 2]);
      }
      return out;
    }
    default:
      format->setSampleFormat(QAudioFormat::Int32);
      return QByteArray(begin, static_cast<qsizetype>(info.data_size));
  }
}

}  // namespace

// The sink holds a bare pointer to the device it reads from, so it is stopped and destroyed first.
// Calling this with nothing playing does nothing.
void QtStopSounds() {
  if (sink) sink->stop();
  sink.reset();
  device.reset();
}

int QtPlaySound(const uint8_t* data, size_t size, uint32_t flags) {
  // Runs before the checks below, so an unreadable image or an unsupported format also silences
  // the sound that was playing.
  QtStopSounds();
  if (!data || size == 0) return 1;  // an empty image only stops the sound
  WavPcmInfo info;
  if (!ReadWavPcm(data, size, &info) || info.data_size == 0) return 1;
  QAudioDevice output = QMediaDevices::defaultAudioOutput();
  if (output.isNull()) return 1;
  QAudioFormat format;
  QByteArray samples = SamplesFor(data, info, &format);
  if (!output.isFormatSupported(format)) return 1;
  const bool loop = (flags & SOUND_LOOP) != 0;
  device = std::make_unique<SampleDevice>(std::move(samples), loop);
  device->open(QIODevice::ReadOnly);
  sink = std::make_unique<QAudioSink>(output, format);
  sink->start(device.get());
  if (sink->error() != QAudio::NoError) {
    QtStopSounds();
    return 1;
  }
  if ((flags & SOUND_WAIT) && !loop) {
    // To the end: the sound's own length plus a margin bounds the wait.
    qint64 frames = static_cast<qint64>(info.data_size / static_cast<size_t>(info.block_align));
    // 22050 frames at 44100 Hz give 500 ms of sound and a limit of 1000 ms.
    int ms = static_cast<int>(frames * 1000 / info.sample_rate) + 500;
    QEventLoop loop_until_idle;
    // The sink goes idle once the device has no more data. The local event loop is the
    // connection's context, so the connection ends with it and the captured reference cannot
    // dangle.
    QObject::connect(sink.get(), &QAudioSink::stateChanged, &loop_until_idle, [&](QAudio::State s) {
      if (s == QAudio::IdleState || s == QAudio::StoppedState) loop_until_idle.quit();
    });
    QTimer::singleShot(ms, &loop_until_idle, &QEventLoop::quit);
    // Timers and repaints still run during the wait; key and mouse events are held back until it
    // is over.
    loop_until_idle.exec(QEventLoop::ExcludeUserInputEvents);
    QtStopSounds();
  }
  return 1;
}

int QtPlaySoundAlias(std::string_view alias, uint32_t) {
  // Any other alias is silent, and the result is 1 either way.
  if (alias == "SystemHand") QApplication::beep();
  return 1;
}
