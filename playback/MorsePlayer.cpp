// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/MorsePlayer.h"

#include "playback/MorseSource.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

constexpr int kTickMs = 40;
// An output that plays nothing for this long is taken as gone (a device
// removed under it may never say so).
constexpr int kStallMs = 3000;

// The threads of players that are gone, still ending their output; the
// interface thread only.
std::vector<QThread *> &retiredThreads()
{
    static std::vector<QThread *> threads;
    return threads;
}

// At the application's end no window is left to freeze: what is still
// ending gets its time there, so that nothing is cut off or left behind.
void endRetiredThreads()
{
    for (QThread *thread : std::exchange(retiredThreads(), {})) {
        // One held by a stalled server for good is left to the process's end.
        if (thread->wait(MorsePlayer::kAnswerMs))
            delete thread;
    }
}

// A stalled output may hold its thread as long as the server is stopped,
// and a window closing must not wait for it: the thread ends by itself and
// is deleted when it has (the module that holds this code is never unloaded).
void retire(QThread *thread)
{
    if (thread->isFinished()) {
        delete thread;
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        thread->wait();
        delete thread;
        return;
    }
    static const bool atExit = [] {
        qAddPostRoutine(endRetiredThreads);
        return true;
    }();
    Q_UNUSED(atExit);
    retiredThreads().push_back(thread);
    QObject::connect(thread, &QThread::finished, app, [thread] {
        std::erase(retiredThreads(), thread);
        // Deleting waits for the last of the thread's own clean-up, which
        // runs after finished().
        delete thread;
    });
}

QString startFailure()
{
    return MorsePlayer::tr("Не удалось начать воспроизведение: звуковое устройство недоступно.");
}

}  // namespace

// Owns the output and the source, in the playback thread; everything here
// runs there.
class PlaybackWorker : public QObject
{
    Q_OBJECT

public:
    PlaybackWorker() { connect(&m_tick, &QTimer::timeout, this, &PlaybackWorker::tick); }

    ~PlaybackWorker() override { stop(); }

    void start(std::unique_ptr<MorseSource> source, const QAudioDevice &device, unsigned generation, int bufferMs)
    {
        emit started(generation, open(std::move(source), device, generation, bufferMs));
    }

    bool open(std::unique_ptr<MorseSource> source, const QAudioDevice &device, unsigned generation, int bufferMs)
    {
        stop();
        QAudioFormat format;
        format.setSampleRate(source->SampleRate());
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        m_source = std::move(source);
        m_generation = generation;
        m_sink = std::make_unique<QAudioSink>(device, format);
        m_sink->setBufferSize(format.bytesForDuration(qint64(bufferMs) * 1000));
        // Queued: the handler deletes the sink, which must not happen inside
        // the sink's own signal.
        connect(m_sink.get(), &QAudioSink::stateChanged, this,
                [this, generation](QAudio::State state) {
                    if (generation != m_generation || !m_sink || state != QAudio::StoppedState
                        || m_sink->error() == QAudio::NoError)
                        return;
                    stop();
                    emit failed(generation, tr("Воспроизведение прервано: звуковое устройство недоступно."));
                },
                Qt::QueuedConnection);
        m_lastProcessed = -1;
        m_stalledTicks = 0;
        m_sink->start(m_source.get());
        if (m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError) {
            stop();
            return false;
        }
        m_tick.start(kTickMs);
        return true;
    }

    void setPaused(unsigned generation, bool paused)
    {
        if (generation == m_generation && m_source)
            m_source->SetPaused(paused);
    }

    // Into the band playing, at the next sample the output reads; a request
    // for a band stopped since is dropped.
    void key(unsigned generation, unsigned request, const std::shared_ptr<keyquill::BandRenderer> &renderer)
    {
        if (generation != m_generation || !m_source || !m_source->Live())
            return;
        emit keyed(generation, request, m_source->Key(std::move(*renderer)));
    }

    void unkey(unsigned generation)
    {
        if (generation == m_generation && m_source && m_source->Live())
            m_source->Unkey();
    }

    void stop()
    {
        m_tick.stop();
        // Qt's PulseAudio output runs the thread's pending events while it
        // is deleted, and with them the next request, which may start a new
        // sound: so both are taken out first, and what that request sets up
        // is not what goes here.
        std::unique_ptr<QAudioSink> sink = std::move(m_sink);
        std::unique_ptr<MorseSource> source = std::move(m_source);
        if (sink) {
            sink->stop();
            sink.reset();
        }
    }

signals:
    // After each request from the player, once it is carried out.
    void answered();
    void started(unsigned generation, bool ok);
    // played: the output's position, read at atNs on the steady clock.
    void progressed(unsigned generation, qint64 played, qint64 atNs);
    void ended(unsigned generation, qint64 played, qint64 atNs);
    void failed(unsigned generation, const QString &message);
    void keyed(unsigned generation, unsigned request, qint64 start);

private:
    void tick()
    {
        if (!m_sink)
            return;
        const std::int64_t processed =
            m_sink->processedUSecs() * m_source->SampleRate() / 1000000;
        const qint64 atNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
        const std::int64_t played = m_source->SoundPosition(processed);
        // Qt reports the output idle while it still holds the last samples,
        // and stopping then would cut them off. The source goes on with
        // silence, so the sound ends only when the output has played every
        // sample of it.
        if (played >= m_source->TotalSamples()) {
            stop();
            emit ended(m_generation, played, atNs);
            return;
        }
        if (processed == m_lastProcessed) {
            if (++m_stalledTicks * kTickMs >= kStallMs) {
                stop();
                emit failed(m_generation, tr("Воспроизведение прервано: звуковое устройство не отвечает."));
                return;
            }
        } else {
            m_stalledTicks = 0;
            m_lastProcessed = processed;
        }
        emit progressed(m_generation, played, atNs);
    }

    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<MorseSource> m_source;
    QTimer m_tick{this};
    unsigned m_generation = 0;
    std::int64_t m_lastProcessed = -1;
    int m_stalledTicks = 0;
};

MorsePlayer::MorsePlayer(QObject *parent, int bufferMs)
    : QObject(parent), m_thread(new QThread), m_worker(new PlaybackWorker), m_bufferMs(bufferMs)
{
    m_thread->setObjectName(QStringLiteral("Keyquill playback"));
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &PlaybackWorker::progressed, this,
            [this](unsigned generation, qint64 played, qint64 atNs) {
                if (generation != m_generation || m_state == State::Stopped)
                    return;
                m_played = played;
                measured(played, atNs);
                emit progressed();
            });
    connect(m_worker, &PlaybackWorker::started, this, [this](unsigned generation, bool ok) {
        if (generation == m_generation && !ok)
            fail(startFailure());
    });
    connect(m_worker, &PlaybackWorker::ended, this, [this](unsigned generation, qint64 played, qint64 atNs) {
        if (generation != m_generation)
            return;
        measured(played, atNs);
        emit ended();
        Stop();
    });
    connect(m_worker, &PlaybackWorker::failed, this,
            [this](unsigned generation, const QString &message) {
                if (generation == m_generation)
                    fail(message);
            });
    connect(m_worker, &PlaybackWorker::keyed, this, [this](unsigned generation, unsigned request, qint64 start) {
        if (generation == m_generation && m_state != State::Stopped)
            emit keyed(request, start);
    });
    connect(m_worker, &PlaybackWorker::answered, this, &MorsePlayer::answered);
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setInterval(kAnswerMs);
    connect(&m_answerTimer, &QTimer::timeout, this, &MorsePlayer::noAnswer);
    m_thread->start();
}

MorsePlayer::~MorsePlayer()
{
    Stop();
    m_thread->quit();
    retire(m_thread);
}

QAudioDevice MorsePlayer::OutputDevice()
{
    return QMediaDevices::defaultAudioOutput();
}

void MorsePlayer::request(std::function<void()> work)
{
    ++m_unanswered;
    if (!m_answerTimer.isActive())
        m_answerTimer.start();
    // The answer is a signal: should the player be gone by the time a
    // stalled output gets round to it, it goes nowhere.
    PlaybackWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker,
        [worker, work = std::move(work)] {
            work();
            emit worker->answered();
        },
        Qt::QueuedConnection);
}

void MorsePlayer::answered()
{
    if (m_unanswered > 0 && --m_unanswered > 0) {
        m_answerTimer.start();  // the next one has its own time
        return;
    }
    m_answerTimer.stop();
    if (m_unresponsive) {
        m_unresponsive = false;
        emit recovered();
    }
}

void MorsePlayer::noAnswer()
{
    if (m_unresponsive)
        return;
    m_unresponsive = true;
    fail(tr("Звуковое устройство не отвечает: воспроизведение остановлено. Когда оно "
            "ответит, воспроизвести можно будет снова."));
}

void MorsePlayer::Play(std::string_view cp1251Text, const keyquill::MorseSettings &settings,
                       keyquill::MorseSigns signs, const keyquill::BandSettings &band, std::uint64_t seed)
{
    Stop();
    start(std::make_unique<MorseSource>(cp1251Text, settings, signs, nullptr, band, seed));
}

void MorsePlayer::PlayBand(const keyquill::MorseSettings &settings, const keyquill::BandSettings &band,
                           std::uint64_t seed)
{
    Stop();
    auto live = std::make_unique<keyquill::LiveBand>(settings, band, seed);
    // Set first, for whoever hears the state change; a failure to start
    // stops the player, which forgets it.
    m_band = Band{band, live->Levels().TonePercent};
    start(std::make_unique<MorseSource>(std::move(live)));
}

unsigned MorsePlayer::Key(std::string_view cp1251Text, const keyquill::MorseSettings &settings,
                          keyquill::MorseSigns signs, std::uint64_t seed)
{
    if (!PlaysBand())
        return 0;
    if (settings.SampleRate != m_rate)
        throw std::invalid_argument("a text keyed into the band must have the band's sample rate");
    // Made here, where a text that cannot sound is refused at once; shared,
    // so that a request that never runs still lets it go.
    auto renderer = std::make_shared<keyquill::BandRenderer>(
        keyquill::KeyedTextRenderer(cp1251Text, settings, m_band->Settings, seed, m_band->TonePercent, signs));
    const unsigned number = ++m_keyRequests;
    PlaybackWorker *worker = m_worker;
    const unsigned generation = m_generation;
    request([worker, generation, number, renderer] { worker->key(generation, number, renderer); });
    return number;
}

void MorsePlayer::Unkey()
{
    if (!PlaysBand())
        return;
    PlaybackWorker *worker = m_worker;
    const unsigned generation = m_generation;
    request([worker, generation] { worker->unkey(generation); });
}

void MorsePlayer::start(std::unique_ptr<MorseSource> source)
{
    const QAudioDevice device = OutputDevice();
    if (device.isNull()) {
        fail(tr("Нет звукового устройства: воспроизвести звук нельзя."));
        return;
    }
    if (m_unresponsive) {
        fail(tr("Звуковое устройство не отвечает: воспроизвести звук нельзя."));
        return;
    }
    // Unbuffered: every read renders just what is asked for, at once.
    source->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_total = source->Live() ? 0 : source->TotalSamples();
    m_rate = source->SampleRate();
    m_played = 0;
    source->moveToThread(m_thread);
    const unsigned generation = ++m_generation;
    // Handed over as a plain pointer: the request is copied on its way.
    MorseSource *handed = source.release();
    PlaybackWorker *worker = m_worker;
    const int bufferMs = m_bufferMs;
    request([worker, handed, device, generation, bufferMs] {
        worker->start(std::unique_ptr<MorseSource>(handed), device, generation, bufferMs);
    });
    setState(State::Playing);
}

void MorsePlayer::Pause()
{
    if (m_state != State::Playing)
        return;
    // The source pauses, not the output: suspending the output (a corked
    // PulseAudio stream) drops a few milliseconds of what it holds, so that
    // the sound would not go on at the sample where it stopped. The output
    // plays the silence the source gives meanwhile.
    PlaybackWorker *worker = m_worker;
    const unsigned generation = m_generation;
    request([worker, generation] { worker->setPaused(generation, true); });
    setState(State::Paused);
}

void MorsePlayer::Resume()
{
    if (m_state != State::Paused)
        return;
    PlaybackWorker *worker = m_worker;
    const unsigned generation = m_generation;
    request([worker, generation] { worker->setPaused(generation, false); });
    // The readings before the pause would put every sample early by it.
    m_readings.clear();
    setState(State::Playing);
}

void MorsePlayer::Stop()
{
    ++m_generation;
    m_band.reset();
    if (m_state != State::Stopped) {
        PlaybackWorker *worker = m_worker;
        request([worker] { worker->stop(); });
    }
    m_played = 0;
    m_total = 0;
    m_readings.clear();
    setState(State::Stopped);
}

void MorsePlayer::measured(std::int64_t played, qint64 atNs)
{
    // At the very first sample the output may not have started yet.
    if (played <= 0)
        return;
    m_readings.push_back({played, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(atNs))});
    if (m_readings.size() > kReadings)
        m_readings.pop_front();
}

std::optional<std::chrono::steady_clock::time_point> MorsePlayer::SampleTime(std::int64_t sample) const
{
    if (m_state != State::Playing || m_readings.empty() || m_rate <= 0)
        return std::nullopt;
    std::optional<std::chrono::steady_clock::time_point> soonest;
    for (const Reading &r : m_readings) {
        const auto at = r.At + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(double(sample - r.Sample) / m_rate));
        if (!soonest || at < *soonest)
            soonest = at;
    }
    return soonest;
}

void MorsePlayer::fail(const QString &message)
{
    Stop();
    emit failed(message);
}

void MorsePlayer::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

#include "MorsePlayer.moc"
