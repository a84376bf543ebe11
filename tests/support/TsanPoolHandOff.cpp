// Built only into the ThreadSanitizer build of the tests (scripts/test-tsan). Qt's thread pool
// hands a job to its threads, and tells the waiting thread that they are done, through Qt's own
// mutex and futex, compiled into libQt6Core without the sanitizer, which therefore sees neither:
// it would take everything a job reads of what its starter wrote, and everything freed after
// waitForDone(), for data races. So in this build the linker (--wrap) sends the program's calls
// of QThreadPool::start and QThreadPool::waitForDone here: each job runs on a thread of its own,
// whose start and end the sanitizer sees, and waitForDone() joins the pool's threads. The jobs
// are not ordered among themselves, so a race between two painting threads is still seen; the
// pools' own limits of jobs in flight keep the number of threads small.
#include <QRunnable>
#include <QThreadPool>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::mutex PoolsLock;
std::map<QThreadPool*, std::vector<std::thread>> PoolThreads;

} // namespace

extern "C" {

bool __real__ZN11QThreadPool11waitForDoneEi(QThreadPool* pool, int msecs);

void __wrap__ZN11QThreadPool5startEP9QRunnablei(QThreadPool* pool, QRunnable* job, int) {
    const std::lock_guard lock(PoolsLock);
    PoolThreads[pool].emplace_back([job] {
        const bool own = job->autoDelete();
        job->run();
        if (own)
            delete job;
    });
}

void __wrap__ZN11QThreadPool5startESt8functionIFvvEEi(QThreadPool* pool,
                                                      std::function<void()>&& job, int priority) {
    __wrap__ZN11QThreadPool5startEP9QRunnablei(pool, QRunnable::create(std::move(job)), priority);
}

bool __wrap__ZN11QThreadPool11waitForDoneEi(QThreadPool* pool, int msecs) {
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(PoolsLock);
        threads.swap(PoolThreads[pool]);
        PoolThreads.erase(pool);
    }
    for (std::thread& thread : threads)
        thread.join();
    return __real__ZN11QThreadPool11waitForDoneEi(pool, msecs);
}
}
