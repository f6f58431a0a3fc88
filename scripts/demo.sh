#!/usr/bin/env bash
# Sets up, builds and shows Vendrel at work: the stand-in marketplace serves a demo shop, a demo
# home points every host role at it, and one forced pass relists the shop's waiting items, rates
# the buyers of its finished trades and fills the shop's free showcase slots with the items on
# sale that were listed longest ago.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
# Only what the demo runs: the programs and the delivered data file, not the tests or benchmarks.
./scripts/build.sh vendrel vendrel-cli vendrel-market-sim vendrel_delivered_data

BUILD="$PWD/build"
HOME_DIR="$PWD/demo-home"
CLI="$BUILD/bin/vendrel-cli"
SIM="$BUILD/bin/vendrel-market-sim"
SCENARIO="$PWD/sim/scenarios/demo.json"

echo "== the simulated marketplace"
SIM_OUT="$(mktemp)"
"$SIM" --port 0 --scenario "$SCENARIO" >"$SIM_OUT" &
SIM_PID=$!
stop_sim() {
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    rm -f "$SIM_OUT"
}
trap stop_sim EXIT
for _ in $(seq 1 100); do
    grep -q "listening on" "$SIM_OUT" && break
    sleep 0.1
done
PORT="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$SIM_OUT")"
[ -n "$PORT" ] || { echo "demo: the simulator did not start" >&2; exit 1; }
MARKET="127.0.0.1:$PORT"
echo "listening on $MARKET with the demo shop of $SCENARIO"
state() { curl -s "http://$MARKET/__sim/state"; }

echo "== a demo home pointed at it"
rm -rf "$HOME_DIR"
mkdir -p "$HOME_DIR"
{
    echo "[Market]"
    for role in LOGIN_HOST MEMBER_HOST HOME_HOST SELL_HOST STOCK_HOST MY_HOST TRADE_HOST RATE_HOST; do
        echo "$role=$MARKET"
    done
    echo "PaceScale=0.1"
} >"$HOME_DIR/vendrel_Config.ini"
"$CLI" --home "$HOME_DIR" init
echo "demo-secret" | "$CLI" --home "$HOME_DIR" account add "demo_shop"
"$CLI" --home "$HOME_DIR" account set demo_shop goods_in_stock_1=1 goods_in_stock_2=1 goods_in_stock_6=1 \
    goods_up_count=10 goods_num_existing=1 goods_num=20 ShowInfoTip=1 \
    AutoComment=1 CommentType=1 "CommentText=谢谢惠顾，欢迎再来！"
"$CLI" --home "$HOME_DIR" account list

echo "== one forced pass"
if [ -n "${DISPLAY:-}" ] && [ -x "$BUILD/bin/vendrel" ]; then
    # In the window: "执行一次" is clicked after start-up; once the pass has written its
    # execution-log row and finished, the window is closed by a stop signal, which saves its run log.
    "$BUILD/bin/vendrel" --home "$HOME_DIR" --run-once &
    WINDOW_PID=$!
    for _ in $(seq 1 600); do
        "$CLI" --home "$HOME_DIR" log --all | grep -q "demo_shop" && break
        sleep 0.1
    done
    sleep 2
    kill -TERM "$WINDOW_PID"
    wait "$WINDOW_PID" || true
    echo "-- the window's run log (RunLog.txt)"
    cat "$HOME_DIR/RunLog.txt"
else
    "$CLI" --home "$HOME_DIR" once
fi

echo "== the execution log"
"$CLI" --home "$HOME_DIR" log --all

echo "== what the pass did, item by item (the activity record)"
"$CLI" --home "$HOME_DIR" activity
echo "== the statistics per day and account"
"$CLI" --home "$HOME_DIR" stats

echo "== the shop in the simulator after the pass"
state | python3 -c '
import json, sys
shop = json.load(sys.stdin)["accounts"][0]
print("on sale (%d):" % len(shop["onSale"]))
for item in shop["onSale"]:
    print("  %s  %-40s quantity %-4s listed %s" % (item["id"], item["title"], item["quantity"], item["listed"]))
print("still in the warehouse: %d" % len(shop["warehouse"]))
for post in shop["posts"]:
    print("relisting post, category %d: %d items, %s" % (post["banner"], len(post["ids"]), post["outcome"]))
rated = [t for t in shop["sold"] if t["rated"]]
print("rated trades (%d of %d):" % (len(rated), len(shop["sold"])))
for trade in rated:
    titles = ", ".join(i["title"] for i in trade["items"])
    print("  %s  buyer %-12s %s: \"%s\"" % (trade["tradeId"], trade["buyer"], titles, trade["items"][0]["comment"]))
showcase = shop["showcase"]
onSale = {item["id"]: item for item in shop["onSale"]}
print("showcase (%d of %d slots):" % (len(showcase["items"]), showcase["slots"]))
for id in showcase["items"]:
    item = onSale.get(id, {})
    print("  %s  %-40s listed %s" % (id, item.get("title", "?"), item.get("listed", "?")))
for request in showcase["requests"]:
    if request["kind"] == "recommend":
        print("recommend post: %d items, %d went in" % (len(request["ids"]), len(request["changed"])))
'
