// How long the disk under a directory takes to make one small record durable: writes
// N records of 214 bytes (a transaction log record) to a scratch file there, each
// followed by fdatasync, and prints the median, the 99th percentile and the mean in
// microseconds as "sincronia: p50_us=... p99_us=... media_us=... amostras=N".
// The load script divides by this figure to get the durability floor of a sale.
//
//   tempo_sincronia DIRECTORY [N]
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double AgoraUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "uso: tempo_sincronia DIRETORIO [N]\n");
    return 2;
  }
  const int n = argc > 2 ? std::max(10, std::atoi(argv[2])) : 500;
  const std::string nome = std::string(argv[1]) + "/.tempo_sincronia." + std::to_string(getpid());
  const int fd = open(nome.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror(nome.c_str());
    return 1;
  }
  std::vector<double> us;
  us.reserve(static_cast<size_t>(n));
  const std::string registro(214, 'r');
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    // Appending, as the logs and the audit do: every sync also moves the file's size.
    const double t0 = AgoraUs();
    ok = write(fd, registro.data(), registro.size()) == static_cast<ssize_t>(registro.size()) &&
         fdatasync(fd) == 0;
    us.push_back(AgoraUs() - t0);
  }
  close(fd);
  unlink(nome.c_str());
  if (!ok) {
    std::perror("fdatasync");
    return 1;
  }
  std::sort(us.begin(), us.end());
  double soma = 0;
  for (double v : us) soma += v;
  std::printf("sincronia: p50_us=%.1f p99_us=%.1f media_us=%.1f amostras=%d\n",
              us[us.size() / 2], us[us.size() * 99 / 100], soma / static_cast<double>(us.size()),
              n);
  return 0;
}
